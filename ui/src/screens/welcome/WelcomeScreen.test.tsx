// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { deferred, engagementOf, openResult, saved } from '../../testing/engagements';
import { renderWithSession } from '../../testing/renderWithSession';
import { WelcomeScreen } from './WelcomeScreen';

afterEach(cleanup);

const settle = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

describe('the welcome view', () => {
  it('goes to a new engagement without calling anything', async () => {
    const { fake, session } = renderWithSession(<WelcomeScreen />);
    await userEvent.click(screen.getByRole('button', { name: 'Create a new engagement' }));
    expect(session.getState().view).toBe('engagement');
    expect(session.getState().engagement).toBeNull();
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ['a cancelled dialog changes nothing', null, 'welcome', null],
    ['a chosen file opens', openResult(engagementOf(4), '/e.json'), 'engagement', 'Engagement opened.'],
    [
      'a file restored from its backup says so',
      openResult(engagementOf(4), '/e.json', 'The active project was missing. Zelvik restored the last valid backup.'),
      'engagement',
      'The active project was missing. Zelvik restored the last valid backup.',
    ],
  ])('opens an existing engagement: %s', async (_name, reply, view, notice) => {
    const { session } = renderWithSession(<WelcomeScreen />, { script: { openEngagement: reply } });
    await userEvent.click(screen.getByRole('button', { name: 'Open an existing engagement' }));
    await settle();
    expect([session.getState().view, session.getState().notice]).toEqual([view, notice]);
  });

  it('opens a file only once the saves still on their way have landed', async () => {
    const save = deferred<never>();
    const { fake, session } = renderWithSession(<WelcomeScreen />, {
      script: { saveEngagement: () => save.promise, openEngagement: null },
    });
    session.adoptEngagement(engagementOf(1));
    await userEvent.click(screen.getByRole('button', { name: 'Open an existing engagement' }));
    await settle();
    expect(fake.callsTo('openEngagement')).toHaveLength(0);
    await act(async () => save.resolve(saved('/e.json') as never));
    await settle();
    expect(fake.callsTo('openEngagement')).toHaveLength(1);
  });
});
