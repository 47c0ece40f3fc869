// What the export stage keeps for the open section: the search over the selected items and
// whether the choice of working paper for the client's folder is shown.
import { defineSlice } from '../../session/slices';

export interface ExportMemory {
  readonly sampleSearch: string;
  readonly choosingPaper: boolean;
}

export const EXPORT_MEMORY = defineSlice<ExportMemory>({
  name: 'export',
  initial: { sampleSearch: '', choosingPaper: false },
  lasts: 'section',
});
