import type { DesktopApi } from './api/desktopApi';

export interface AppProps {
  api: DesktopApi;
}

// The screens come later; until then the window shows the product's name.
export function App(_props: AppProps) {
  return (
    <main className="app-shell">
      <h1 className="product-name">Zelvik Quarrow</h1>
    </main>
  );
}
