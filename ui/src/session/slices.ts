// A slice is one typed piece of what the page keeps in memory between views, declared by the
// feature that owns it and handed to the session when the page starts. The session knows no
// feature's forms: it keeps each slice by its key and applies the few rules a slice declares
// (when it starts afresh, what a paired preview is built from, what a section keeps).
import type { AuditProject, EngagementAccount } from '../api/records';

/** The section being entered, which a slice may start from. */
export interface SectionOpening {
  readonly account: EngagementAccount;
  readonly project: AuditProject;
}

export interface SliceSpec<T> {
  /** Unique among the slices handed to one session. */
  readonly name: string;
  readonly initial: T;
  /**
   * 'section' memory starts afresh whenever a section is entered and when another engagement
   * comes in; 'window' memory lasts as long as the window.
   */
  readonly lasts: 'section' | 'window';
  /**
   * What the slice holds when a section is entered (`initial` without it). `kept` is what the
   * window last held for that section when the slice is kept per section, else undefined.
   */
  readonly enter?: (opening: SectionOpening, kept: T | undefined) => T;
  /**
   * How the set-aside notice names the slice when a paired preview is built from it: a change to
   * it then drops the held preview.
   */
  readonly previewBuiltFrom?: string;
  /**
   * Kept per engagement and section while the window lasts, and handed back to `enter`. `unsaved`
   * tells when what is held is only in this window, so that leaving it asks first.
   */
  readonly keptPerSection?: { readonly unsaved: (held: T, account: EngagementAccount) => boolean };
  /** Stands only for the engagement's ledger it was made from: back to `initial` when it changes. */
  readonly ledgerBound?: boolean;
  /**
   * The open section's account codes changed in the engagement: what the slice holds from then
   * on (the very value held when it need not change).
   */
  readonly followCodes?: (held: T, codes: readonly string[]) => T;
}

/** The key to one slice; the session holds its value under `name`. */
export type Slice<T> = SliceSpec<T>;

export function defineSlice<T>(spec: SliceSpec<T>): Slice<T> {
  return spec;
}

/**
 * A slice of any type, as the session keeps the list it was handed: a slice's type is both taken
 * and given by its functions, so no narrower type than `any` admits every slice.
 */
export type AnySlice = Slice<any>;

/** A change to a slice: the next value, or a function of the value held. */
export type SliceChange<T> = T | ((held: T) => T);

/** Every slice's value as the session holds it, by the slice's name. */
export type SliceMemory = ReadonlyMap<string, unknown>;

/** The starting memory of `slices`; `kept` keeps its values of slices that outlast sections. */
export function startingMemory(slices: readonly AnySlice[], kept?: SliceMemory): Map<string, unknown> {
  return new Map(
    slices.map((slice) => [
      slice.name,
      slice.lasts === 'window' && kept?.has(slice.name) ? kept.get(slice.name) : slice.initial,
    ]),
  );
}

/** The key of what one section keeps: the engagement and the section, so no client sees another's. */
export function sectionKey(engagementId: string, accountId: string): string {
  return `${engagementId}\u0000${accountId}`;
}
