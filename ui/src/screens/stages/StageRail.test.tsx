// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { engagementWithLedger, projectFor } from '../../testing/engagements';
import { renderWithSession } from '../../testing/renderWithSession';
import { METHOD_ENTRIES } from '../../section/methodEntries';
import { LockedStage } from './LockedStage';
import { StageRail } from './StageRail';
import { useCurrentStage } from './useStages';

afterEach(cleanup);

/** The shell's choice in small: the current stage when ready, else its locked panel. */
function Panel() {
  const { entry, ready } = useCurrentStage();
  return ready ? <p>Working on {entry.label}</p> : <LockedStage entry={entry} />;
}

function show(ledger: string | null) {
  return renderWithSession(
    <>
      <StageRail />
      <Panel />
    </>,
    { documents: { engagement: engagementWithLedger(1, ledger), project: projectFor('acc-revenue', 2) }, view: 'stages' },
  );
}

const stageButton = (label: RegExp) =>
  within(screen.getByRole('navigation', { name: 'Quarrow stages' })).getByRole('button', { name: label });

describe('the stage rail', () => {
  it('marks the current stage and shows each stage’s state', () => {
    show(null);
    const scope = stageButton(/Scope & risk/);
    expect(scope.getAttribute('aria-current')).toBe('step');
    expect(scope.textContent).toBe("01Scope & riskThe section's accounts and the judgement gridReady");
    expect(stageButton(/Method & rules/).textContent).toMatch(/Ready$/);
    expect(stageButton(/Populations & preview/).textContent).toMatch(/Locked$/);
    expect(stageButton(/Populations & preview/).getAttribute('aria-current')).toBeNull();
  });

  it('names the method in force under Method & rules, the prefill and after a switch', () => {
    const { session } = show(null);
    const method = () => stageButton(/Method & rules/).textContent;
    expect(method()).toBe('02Method & rulesPrefilled MUS; change only what differsReady');
    act(() => session.change(METHOD_ENTRIES, (held) => ({ ...held, form: { ...held.form, method: 'random' } })));
    expect(method()).toBe('02Method & rulesRandom selection in force; change only what differsReady');
    act(() => session.change(METHOD_ENTRIES, (held) => ({ ...held, form: { ...held.form, method: 'stratified' } })));
    expect(method()).toBe('02Method & rulesStratified random selection in force; change only what differsReady');
  });

  it('shows the locked panel for a locked stage chosen, by mouse or keyboard', async () => {
    const { session } = show(null);
    await userEvent.click(stageButton(/Populations & preview/));
    expect(session.getState().stage).toBe('population');
    expect(stageButton(/Populations & preview/).getAttribute('aria-current')).toBe('step');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Populations & preview');
    expect(screen.getByText('Stage 03')).toBeTruthy();
    expect(screen.getByText('Complete the preceding stage first.').tagName).toBe('STRONG');
    expect(screen.getByText('The Quarrow does not infer or skip missing audit evidence.')).toBeTruthy();

    stageButton(/Export/).focus();
    await userEvent.keyboard('{Enter}');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Export');
  });

  it('says of Populations & preview what its page says once an edit set the preview aside', () => {
    const { session } = show('ledger-1');
    const populations = () => stageButton(/Populations & preview/).textContent;
    expect(populations()).toBe('03Populations & previewBoth sides, built, reconciled and selectedReady');
    act(() => session.update({ previewSetAside: 'The paired preview was set aside.' }));
    expect(populations()).toBe('03Populations & previewPreview set aside; build both sides againRebuild');
  });

  it('shows a stage that is ready in place of the locked panel', async () => {
    show('ledger-1');
    await userEvent.click(stageButton(/Populations & preview/));
    expect(screen.getByText('Working on Populations & preview')).toBeTruthy();
    expect(screen.queryByText('Complete the preceding stage first.')).toBeNull();
  });
});
