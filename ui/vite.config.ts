import { defineConfig } from 'vitest/config';
import { fontFiles } from './src/styles/fontFiles';

// React is compiled by esbuild's own JSX transform; the page needs no fast-refresh plugin.
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  plugins: [fontFiles()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The shell serves the page from its own origin; no inline module preload helper is wanted.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
    // West of Greenwich, so that a date shifted through UTC shows up as the wrong day.
    env: { TZ: 'Pacific/Honolulu' },
    // A test waits for what it awaits, however busy the machine: the workbook writers and the
    // rendered screens take seconds on a loaded two-core runner, and a time limit is no check here.
    testTimeout: 60000,
    setupFiles: ['src/testing/setup.ts'],
  },
});
