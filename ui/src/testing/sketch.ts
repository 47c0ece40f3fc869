// Hand-made records for tests. A test builds only the part of a record the code under test reads;
// the types of the page's records are closed, so a partial one says so here rather than by a cast
// at each use.

/** A record with any member left out, at any depth; what is given keeps its type. */
export type Sketch<T> = T extends readonly (infer E)[]
  ? Sketch<E>[]
  : T extends object
    ? { [K in keyof T]?: Sketch<T[K]> }
    : T;

/** The sketch taken as the whole record: only for code that reads no member the sketch leaves out. */
export function sketch<T>(value: Sketch<T>): T {
  return value as T;
}

/**
 * A value the native side never writes where it stands (null for a text, a retired code), kept in
 * a test that shows how the page copes with it.
 */
export function offWire<T>(value: unknown): T {
  return value as T;
}
