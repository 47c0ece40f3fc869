// What the finalise stage keeps for the open section: its forms' texts, so leaving the stage
// loses nothing.
import { defineSlice } from '../../session/slices';

/** The finalise and reopen forms by field name; `actor` starts as the preparer. */
export const FINALISE_FORM = defineSlice<Readonly<Record<string, string>>>({
  name: 'finalise.form',
  initial: {},
  lasts: 'section',
  enter: ({ project }) => ({ actor: project.engagement?.details?.preparer ?? '' }),
});
