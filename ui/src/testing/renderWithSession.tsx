// Renders a component as the page would: inside the app's providers, with a session whose
// api is a fake answering from the test's script.
import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { createFakeApi, type FakeApi, type FakeScript } from '../api/testing/fakeApi';
import { AppProviders } from '../app/AppProviders';
import { SLICES } from '../app/slices';
import { createSession, type Session, type SessionDocuments, type View } from '../session/session';

export interface SessionRender extends RenderResult {
  fake: FakeApi;
  session: Session;
}

export interface SessionRenderOptions {
  /** How the fake answers; unscripted calls fail loudly. */
  script?: FakeScript;
  /** The documents the session holds from the start: an open engagement, a project. */
  documents?: Partial<SessionDocuments>;
  /** The view shown first (the welcome view when left out). */
  view?: View;
  /** False renders the page as in a plain browser. */
  available?: boolean;
}

export function renderWithSession(ui: ReactElement, options: SessionRenderOptions = {}): SessionRender {
  const fake = createFakeApi(options.script, { available: options.available ?? true });
  const session = createSession(fake, options.documents, { initialView: options.view, slices: SLICES });
  const rendered = render(<AppProviders session={session}>{ui}</AppProviders>);
  return { ...rendered, fake, session };
}
