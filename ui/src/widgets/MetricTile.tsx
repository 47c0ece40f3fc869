import type { ReactNode } from 'react';

export interface MetricTileProps {
  label: ReactNode;
  value: ReactNode;
}

/** A small labelled figure: every tile of the stages. */
export function MetricTile({ label, value }: MetricTileProps) {
  return (
    <div className="metric">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}
