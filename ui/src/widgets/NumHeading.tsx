import type { ReactNode } from 'react';

/** The heading of a column of figures, aligned to the right with them. */
export function NumHeading({ children }: { children: ReactNode }) {
  return (
    <th scope="col" className="num">
      {children}
    </th>
  );
}
