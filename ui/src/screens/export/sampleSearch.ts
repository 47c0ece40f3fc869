// The search of the export stage over the selected items it lists. Each item's text is lower-cased
// once, when the side's model is built, so that a keystroke costs one substring test per item.
import type { SelectedItem } from '../../workingPaper/model';

/** The fields a search reads, in the order they are joined; the reasons follow them. */
const SEARCHED = [
  'sampleReference',
  'populationItemId',
  'account',
  'description',
  'reference',
  'amount',
  'transactionDate',
  'selectionMethod',
] as const satisfies readonly (keyof SelectedItem)[];
type SearchedField = (typeof SEARCHED)[number];

export type SearchedItem = Pick<SelectedItem, SearchedField | 'selectionReasons'>;

/** An item's searched text: its fields and reasons, empty ones left out, joined by spaces, lower case. */
export function searchTextOf(item: SearchedItem): string {
  const parts: string[] = [];
  for (const field of SEARCHED) {
    const value = item[field];
    if (value !== null && value !== '') parts.push(value);
  }
  for (const reason of item.selectionReasons) if (reason !== '') parts.push(reason);
  return parts.join(' ').toLowerCase();
}

/** The items with their searched texts, made once per list of items. */
export interface SearchIndex<T extends SearchedItem = SelectedItem> {
  readonly items: readonly T[];
  readonly texts: readonly string[];
}

export function indexItems<T extends SearchedItem>(items: readonly T[]): SearchIndex<T> {
  return { items, texts: items.map(searchTextOf) };
}

/** What is searched for: the text trimmed and lower-cased; "" searches for nothing. */
export function searchKey(search: string): string {
  return search.trim().toLowerCase();
}

/** The items whose text holds the search, in their order; every item for an empty search. */
export function searchIndex<T extends SearchedItem>(index: SearchIndex<T>, search: string): readonly T[] {
  const key = searchKey(search);
  if (key === '') return index.items;
  return index.items.filter((_, at) => index.texts[at]!.includes(key));
}

/** The same search over a list not yet indexed. */
export function searchItems<T extends SearchedItem>(items: readonly T[], search: string): readonly T[] {
  return searchIndex(indexItems(items), search);
}
