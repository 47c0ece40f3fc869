// Build step: the page's four font files, taken from their pinned npm packages and written
// unhashed to dist/fonts/ under fixed names beside their licence texts. The style sheet names
// them as /fonts/<name>; nothing is fetched from elsewhere and no font file is kept in the tree.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';

interface FontSource {
  /** The package that ships the face. */
  pkg: string;
  /** The latin subset file inside the package. */
  file: string;
  /** The fixed name under /fonts. */
  name: string;
  /** The name of the package's licence text under /fonts. */
  licence: string;
}

export const FONT_SOURCES: readonly FontSource[] = [
  {
    pkg: '@fontsource-variable/source-sans-3',
    file: 'files/source-sans-3-latin-wght-normal.woff2',
    name: 'SourceSans3-Variable.woff2',
    licence: 'SourceSans3-OFL.txt',
  },
  {
    pkg: '@fontsource/source-serif-4',
    file: 'files/source-serif-4-latin-800-normal.woff2',
    name: 'SourceSerif4-ExtraBold.woff2',
    licence: 'SourceSerif4-OFL.txt',
  },
  {
    pkg: '@fontsource/ibm-plex-mono',
    file: 'files/ibm-plex-mono-latin-400-normal.woff2',
    name: 'IBMPlexMono-Regular.woff2',
    licence: 'IBMPlexMono-OFL.txt',
  },
  {
    pkg: '@fontsource/ibm-plex-mono',
    file: 'files/ibm-plex-mono-latin-600-normal.woff2',
    name: 'IBMPlexMono-SemiBold.woff2',
    licence: 'IBMPlexMono-OFL.txt',
  },
];

export function fontFiles(): Plugin {
  const require = createRequire(import.meta.url);
  const packageFolder = (pkg: string) => dirname(require.resolve(`${pkg}/package.json`));
  return {
    name: 'quarrow-font-files',
    apply: 'build',
    generateBundle() {
      const licences = new Map<string, string>();
      for (const font of FONT_SOURCES) {
        const folder = packageFolder(font.pkg);
        this.emitFile({ type: 'asset', fileName: `fonts/${font.name}`, source: readFileSync(join(folder, font.file)) });
        licences.set(font.licence, join(folder, 'LICENSE'));
      }
      for (const [name, path] of licences) {
        this.emitFile({ type: 'asset', fileName: `fonts/${name}`, source: readFileSync(path) });
      }
    },
  };
}
