// The page's folders and which may import which, read from the sources themselves. Imports run
// one way: app → screens → section → session → api, with the shared pieces below them; a new
// folder or a new kind of import has to be placed in the table here before it passes.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { describe, expect, it } from 'vitest';

const FOLDERS = [
  'app',
  'screens',
  'section',
  'session',
  'packet',
  'workingPaper',
  'api',
  'widgets',
  'lib',
  'styles',
  'testing',
] as const;
type Folder = (typeof FOLDERS)[number];

/** What the code of each folder may import besides itself; tests follow the same table. */
const MAY_IMPORT: Record<Folder, readonly Folder[]> = {
  // The shell's root and its providers put the rest together, and hand the session every slice.
  app: ['screens', 'section', 'session', 'packet', 'workingPaper', 'api', 'widgets', 'lib', 'styles'],
  // A screen calls commands through the session; from api it takes types only (see below).
  screens: ['section', 'session', 'packet', 'workingPaper', 'api', 'widgets', 'lib', 'styles'],
  // What the stages of a section share, since no screen may import another: slices and records.
  section: ['session', 'api', 'lib'],
  // Neither the screens nor section, types included: the features' slices are handed to it.
  session: ['api', 'lib'],
  packet: ['workingPaper', 'api', 'lib'],
  workingPaper: ['api', 'lib'],
  api: ['lib'],
  // Presentational: neither the session nor the api.
  widgets: ['lib', 'styles'],
  lib: [],
  styles: [],
  // Test support renders whole pages; only tests import it.
  testing: ['app', 'screens', 'section', 'session', 'packet', 'workingPaper', 'api', 'widgets', 'lib', 'styles'],
};

/**
 * What a screen's code may take from api: types alone, of the records and of a failure's shape.
 * Its commands go as `session.api.<operation>` inside `session.runAction`, so nothing else of
 * api is any use to it; its tests stand in for the native side and are not held to this.
 */
const SCREEN_API_TYPES: readonly string[] = ['api/records', 'api/desktopError'];

/** The command module the session's runAction replaced; a second way to call commands stays out. */
const RETIRED = ['session/command'];

/** The one file that may import the live DesktopApi; everything else is handed a session. */
const ENTRY = 'main.tsx';

interface Import {
  specifier: string;
  typeOnly: boolean;
  names: string[];
}

/** The imports of a source text: static, re-exports, side-effect and dynamic ones. */
function importsOf(source: string): Import[] {
  const found: Import[] = [];
  const statement = /(?:^|[\n;])\s*(import|export)\s+(type\s+)?([\w$*{}\s,]*?)\s*from\s*['"]([^'"]+)['"]/g;
  for (const match of source.matchAll(statement)) {
    const clause = match[3];
    const names = clause
      .replace(/[{}]/g, ',')
      .split(',')
      .map((part) => part.trim())
      .filter((part) => part !== '');
    const typeOnly = match[2] !== undefined || (names.length > 0 && names.every((name) => name.startsWith('type ')));
    found.push({
      specifier: match[4],
      typeOnly,
      names: names.map((name) => name.replace(/^type\s+/, '').split(/\s+as\s+/)[0]),
    });
  }
  for (const match of source.matchAll(/(?:^|[\n;])\s*import\s*['"]([^'"]+)['"]/g)) {
    found.push({ specifier: match[1], typeOnly: false, names: [] });
  }
  for (const match of source.matchAll(/\bimport\(\s*['"]([^'"]+)['"]\s*\)/g)) {
    found.push({ specifier: match[1], typeOnly: false, names: [] });
  }
  return found;
}

const SRC = import.meta.dirname;

interface SourceFile {
  /** Relative to src, with forward slashes. */
  path: string;
  folder: Folder | null;
  isTest: boolean;
  imports: { target: string; folder: Folder | null; import: Import }[];
}

function folderOf(path: string): Folder | null {
  const first = path.split('/')[0];
  return (FOLDERS as readonly string[]).includes(first) ? (first as Folder) : null;
}

/** A source file as the checks see it, from its path under src and its text. */
function sourceOf(path: string, source: string): SourceFile {
  const imports = importsOf(source)
    .filter((found) => found.specifier.startsWith('.'))
    .map((found) => {
      const target = relative(SRC, resolve(dirname(join(SRC, path)), found.specifier)).split(sep).join('/');
      return { target, folder: folderOf(target), import: found };
    });
  return { path, folder: folderOf(path), isTest: /\.test\.tsx?$/.test(path), imports };
}

function readSources(): SourceFile[] {
  return readdirSync(SRC, { recursive: true, encoding: 'utf8' })
    .map((path) => path.split(sep).join('/'))
    .filter((path) => /\.tsx?$/.test(path) && !path.endsWith('.d.ts'))
    .map((path) => sourceOf(path, readFileSync(join(SRC, path), 'utf8')));
}

/** A screen's imports from api beyond the types it may take. */
function screenApiFaults(file: SourceFile): string[] {
  if (file.folder !== 'screens' || file.isTest) return [];
  return file.imports
    .filter(({ target, folder, import: found }) => folder === 'api' && !(found.typeOnly && SCREEN_API_TYPES.includes(target)))
    .map(({ target, import: found }) => `${file.path} imports ${found.typeOnly ? 'types' : 'values'} from ${target}`);
}

/** A file's imports of folders the table does not allow its own; any test may take test support. */
function folderFaults(file: SourceFile): string[] {
  if (file.folder === null) return [];
  const own = file.folder;
  return file.imports
    .filter(({ folder }) => folder !== own)
    .filter(({ folder }) => !(folder !== null && MAY_IMPORT[own].includes(folder)))
    .filter(({ folder }) => !(file.isTest && folder === 'testing'))
    .map(({ target }) => `${file.path} imports ${target}`);
}

/** A screen's imports of another screen, tests included. */
function screenFaults(file: SourceFile): string[] {
  if (file.folder !== 'screens') return [];
  const own = file.path.split('/')[1];
  return file.imports
    .filter(({ target }) => target.startsWith('screens/') && target.split('/')[1] !== own)
    .map(({ target }) => `${file.path} imports ${target}`);
}

/** Imports of the retired command module, tests included. */
function retiredFaults(file: SourceFile): string[] {
  return file.imports
    .filter(({ target }) => RETIRED.includes(target.replace(/\.tsx?$/, '')))
    .map(({ target }) => `${file.path} imports ${target}`);
}

const sources = readSources();
const production = sources.filter((file) => !file.isTest);

describe('the import parser', () => {
  it.each([
    ["import { a, b } from './x';", [{ specifier: './x', typeOnly: false, names: ['a', 'b'] }]],
    ["import type { A } from '../api/records';", [{ specifier: '../api/records', typeOnly: true, names: ['A'] }]],
    ["import { type A, type B as C } from './y';", [{ specifier: './y', typeOnly: true, names: ['A', 'B'] }]],
    ["import { desktopApi as api, type A } from './d';", [{ specifier: './d', typeOnly: false, names: ['desktopApi', 'A'] }]],
    ["import {\n  a,\n  b,\n} from './multi';", [{ specifier: './multi', typeOnly: false, names: ['a', 'b'] }]],
    ["import X, { y } from './z';", [{ specifier: './z', typeOnly: false, names: ['X', 'y'] }]],
    ["export * from './all';", [{ specifier: './all', typeOnly: false, names: ['*'] }]],
    ["export { a } from './re';", [{ specifier: './re', typeOnly: false, names: ['a'] }]],
    ["import './styles/app.css';", [{ specifier: './styles/app.css', typeOnly: false, names: [] }]],
    ["const m = await import('./lazy');", [{ specifier: './lazy', typeOnly: false, names: [] }]],
    ["export const from = 1;\nconst text = 'import nothing';", []],
  ])('reads %j', (source, expected) => {
    expect(importsOf(source)).toEqual(expected);
  });
});

describe('the rules on the door to commands', () => {
  const HOOK = 'screens/scope/useScopeStage.ts';
  const VIEW = 'screens/methodDisclosure/MethodDisclosureView.tsx';
  it.each<[string, string, string, string | null]>([
    ['a screen taking record types', HOOK, "import type { Engagement } from '../../api/records';", null],
    ['a screen taking a failure’s type', HOOK, "import { type DesktopIssue } from '../../api/desktopError';", null],
    ['a screen taking the session', HOOK, "import { useSession } from '../../session/SessionProvider';", null],
    ['a screen taking the live api', HOOK, "import { desktopApi } from '../../api/desktopApi';", 'values from api/desktopApi'],
    ['a screen making its own api', HOOK, "import { createDesktopApi } from '../../api/desktopApi';", 'values from api/desktopApi'],
    ['a value beside types', HOOK, "import { fetchMethodDisclosure, type MethodDisclosure } from '../../api/methodDisclosure';", 'values from api/methodDisclosure'],
    ['a screen taking the failure class', HOOK, "import { DesktopError } from '../../api/desktopError';", 'values from api/desktopError'],
    ['types from elsewhere in api', VIEW, "import type { MethodDisclosure } from '../../api/methodDisclosure';", 'types from api/methodDisclosure'],
    ['a screen’s test scripting a failure', 'screens/scope/ScopeStage.test.tsx', "import { DesktopError } from '../../api/desktopError';", null],
    ['the session taking the api', 'session/session.ts', "import { DesktopError } from '../api/desktopApi';", null],
    ['a hook taking the retired module', HOOK, "import { runChange } from '../../session/command';", 'session/command'],
    ['a test taking the retired module', 'app/App.test.tsx', "import { runRead } from '../session/command.ts';", 'session/command.ts'],
  ])('%s', (_name, path, source, fault) => {
    const file = sourceOf(path, source);
    expect([...screenApiFaults(file), ...retiredFaults(file)]).toEqual(fault === null ? [] : [`${path} imports ${fault}`]);
  });
});

describe('the session apart from the features', () => {
  const SESSION = 'session/session.ts';
  it.each<[string, string, string, string | null]>([
    ['the session taking a screen’s slice', SESSION, "import { SCOPE_MEMORY } from '../screens/scope/scopeMemory';", 'screens/scope/scopeMemory'],
    ['the session taking a screen’s form type', SESSION, "import type { RuleForm } from '../screens/method/methodMemory';", 'screens/method/methodMemory'],
    ['the session taking the stage table', 'session/stageId.ts', "export type { StageId } from '../screens/stages/stageTable';", 'screens/stages/stageTable'],
    ['the session loading a screen lazily', 'session/flows.ts', "const stage = await import('../screens/scope/ScopeStage');", 'screens/scope/ScopeStage'],
    ['a session test taking a screen', 'session/session.test.tsx', "import { METHOD_FORMS } from '../screens/method/methodMemory';", 'screens/method/methodMemory'],
    ['the session taking the shared slices', SESSION, "import { TICKED_CODES } from '../section/sectionMemory';", 'section/sectionMemory'],
    ['the shared slices taking a screen', 'section/methodEntries.ts', "import { METHOD_FORMS } from '../screens/method/methodMemory';", 'screens/method/methodMemory'],
    ['the session taking its slice keys', SESSION, "import { sectionKey, type Slice } from './slices';", null],
    ['the session taking record types', SESSION, "import type { EngagementAccount } from '../api/records';", null],
    ['a session test taking test support', 'session/session.test.tsx', "import { saved } from '../testing/engagements';", null],
    ['the shared slices taking the session', 'section/sectionMemory.ts', "import { defineSlice } from '../session/slices';", null],
    ['a screen taking the shared slices', 'screens/populations/usePopulationsStage.ts', "import { TICKED_CODES } from '../../section/sectionMemory';", null],
    ['the app handing a screen’s slice', 'app/slices.ts', "import { SCOPE_MEMORY } from '../screens/scope/scopeMemory';", null],
    ['a screen’s test taking another screen’s slice', 'screens/engagement/EngagementScreen.test.tsx', "import { FINALISE_FORM } from '../finalise/finaliseMemory';", 'screens/finalise/finaliseMemory'],
  ])('%s', (_name, path, source, fault) => {
    const file = sourceOf(path, source);
    expect([...folderFaults(file), ...screenFaults(file)]).toEqual(fault === null ? [] : [`${path} imports ${fault}`]);
  });
});

describe('the page’s folders', () => {
  it('hold every source file, and the root only the entry and this test', () => {
    const homeless = sources.filter((file) => file.folder === null).map((file) => file.path);
    expect(homeless.sort()).toEqual(['architecture.test.ts', ENTRY]);
  });

  it('import only the folders the table allows', () => {
    expect(sources.flatMap(folderFaults)).toEqual([]);
  });

  it('let screens take from api only the types of records and failures', () => {
    expect(sources.flatMap(screenApiFaults)).toEqual([]);
  });

  it('keep the retired command module out', () => {
    expect(sources.flatMap(retiredFaults)).toEqual([]);
  });

  it('leave test support to tests', () => {
    const wrong = production
      .filter((file) => file.folder !== 'testing' && !file.path.startsWith('api/testing/'))
      .flatMap((file) =>
        file.imports
          .filter(({ target }) => target.startsWith('testing/') || target.startsWith('api/testing/'))
          .map(({ target }) => `${file.path} imports ${target}`),
      );
    expect(wrong).toEqual([]);
  });

  it('let only the entry take the live DesktopApi', () => {
    const takers = sources
      .filter((file) =>
        file.imports.some(({ target, import: found }) => target === 'api/desktopApi' && found.names.includes('desktopApi')),
      )
      .map((file) => file.path);
    expect(takers).toEqual([ENTRY]);
  });

  it('keep each screen to itself', () => {
    expect(sources.flatMap(screenFaults)).toEqual([]);
  });

  it('form no cycle', () => {
    const edges = new Map<Folder, Set<Folder>>(FOLDERS.map((folder) => [folder, new Set<Folder>()]));
    for (const file of production) {
      for (const { folder } of file.imports) {
        if (file.folder !== null && folder !== null && folder !== file.folder) edges.get(file.folder)!.add(folder);
      }
    }
    const cycles: string[] = [];
    const state = new Map<Folder, 'open' | 'done'>();
    const visit = (folder: Folder, path: Folder[]) => {
      if (state.get(folder) === 'done') return;
      if (state.get(folder) === 'open') {
        cycles.push([...path.slice(path.indexOf(folder)), folder].join(' → '));
        return;
      }
      state.set(folder, 'open');
      for (const next of edges.get(folder)!) visit(next, [...path, folder]);
      state.set(folder, 'done');
    };
    for (const folder of FOLDERS) visit(folder, []);
    expect(cycles).toEqual([]);
  });
});
