// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import type { AssertionJudgement, MusFactor, MusPlan } from '../../api/records';
import { deferred, engagementOf } from '../../testing/engagements';
import { JudgementGrid, type JudgementGridProps } from './JudgementGrid';

afterEach(cleanup);

const ENGAGEMENT = engagementOf(4);
const ACCOUNT = 'REV';

const C_HIGH: AssertionJudgement = { assertion: 'completeness', rmm: 'high', assuranceObtained: 'none' };
const C_LOW: AssertionJudgement = { assertion: 'completeness', rmm: 'low', assuranceObtained: 'none' };
const EO_HIGH: AssertionJudgement = { assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'none' };

/** The worked example: one assertion at high risk with no assurance, under a specific materiality of 278. */
const EXAMPLE: MusFactor = {
  engineVersion: 'mus-v1',
  policyVersion: 'wqj-2.78-1.74-0.96-v1',
  assertionFactors: [
    {
      assertion: 'completeness',
      rmm: 'high',
      assuranceObtained: 'none',
      rmmFactor: '2.78',
      assuranceFactor: '0',
      netFactor: '2.78',
      clampedAtZero: false,
    },
  ],
  overallRiskFactor: '2.78',
  specificMateriality: '278.00',
  samplingInterval: '100.00',
};

function factorWithInterval(samplingInterval: string): MusFactor {
  return { ...EXAMPLE, samplingInterval };
}

function planOf(sampleSize: number, populationAmount = '5000.00'): MusPlan {
  const { engineVersion, policyVersion, assertionFactors, overallRiskFactor, specificMateriality, samplingInterval } = EXAMPLE;
  return {
    engineVersion,
    policyVersion,
    assertionFactors,
    overallRiskFactor,
    specificMateriality,
    samplingInterval,
    populationAmount,
    sampleSize,
  };
}

function propsOf(change: Partial<JudgementGridProps> = {}): JudgementGridProps {
  return {
    engagement: ENGAGEMENT,
    accountId: ACCOUNT,
    judgements: [C_HIGH],
    populationAmount: null,
    residual: false,
    pairedPreviewHeld: false,
    onChange: vi.fn(),
    derive: vi.fn(async () => EXAMPLE),
    plan: vi.fn(async () => planOf(25)),
    disabled: false,
    ...change,
  };
}

function renderGrid(change: Partial<JudgementGridProps> = {}) {
  const props = propsOf(change);
  const view = render(<JudgementGrid {...props} />);
  return {
    props,
    /** Renders the grid again as its owner would after a change. */
    update(next: Partial<JudgementGridProps>) {
      Object.assign(props, next);
      view.rerender(<JudgementGrid {...props} />);
    },
    unmount: view.unmount,
  };
}

const READOUT = { name: 'Derived sampling plan' } as const;

/** The readout's figures as label and value pairs, in the order shown. */
function readout(): [string, string][] {
  const region = screen.getByRole('region', READOUT);
  return [...region.querySelectorAll('.metric')].map((tile) => [
    tile.children[0].textContent ?? '',
    tile.children[1].textContent ?? '',
  ]);
}

function checkbox(name: string): HTMLInputElement {
  return screen.getByRole('checkbox', { name }) as HTMLInputElement;
}

function workingsOf(): HTMLDetailsElement {
  return screen.getByText('How the factor was derived').closest('details')!;
}

async function shownReadout(): Promise<[string, string][]> {
  await screen.findByRole('region', READOUT);
  return readout();
}

const FINAL_SENTENCE =
  'The interval above is final. The SAMPLE SIZE needs a population — it is the residual left after individually significant and unusual items are carved out, so it appears once the population is built.';
const PROVISIONAL_SENTENCE =
  'The sample size is provisional until the individually significant and unusual items are carved out, which happens when the selection is previewed. The interval does not move.';
const PREVIEW_HELD_SENTENCE = "Each side's sample size is shown on Populations & preview.";

describe('JudgementGrid: the table', () => {
  it('lists the four assertions in order, each code an abbreviation of its label', () => {
    renderGrid({ judgements: [] });
    const table = screen.getByRole('table', {
      name: 'Assertion risk grid: whether each assertion is tested, its risk of material misstatement, and the assurance already obtained',
    });
    const heads = within(table)
      .getAllByRole('columnheader')
      .map((cell) => cell.textContent);
    expect(heads).toEqual(['Tested', 'Assertion', 'Risk of material misstatement', 'Assurance already obtained']);
    const rows = within(table).getAllByRole('rowheader');
    expect(rows.map((cell) => cell.textContent)).toEqual([
      'C Completeness',
      'EO Existence and occurrence',
      'RO Rights and obligations',
      'VA Valuation and allocation',
    ]);
    expect(rows.map((cell) => cell.querySelector('abbr')?.getAttribute('title'))).toEqual([
      'Completeness',
      'Existence and occurrence',
      'Rights and obligations',
      'Valuation and allocation',
    ]);
  });

  it('shows a tested assertion’s grades and holds an untested one’s selects at high and none, disabled', () => {
    renderGrid({ judgements: [{ assertion: 'valuation_and_allocation', rmm: 'medium', assuranceObtained: 'low' }] });
    expect(checkbox('Test Valuation and allocation').checked).toBe(true);
    const risk = screen.getByRole('combobox', { name: 'Valuation and allocation risk of material misstatement' });
    const assurance = screen.getByRole('combobox', { name: 'Valuation and allocation assurance already obtained' });
    expect([risk, assurance].map((select) => [(select as HTMLSelectElement).value, select.hasAttribute('disabled')])).toEqual([
      ['medium', false],
      ['low', false],
    ]);

    expect(checkbox('Test Rights and obligations').checked).toBe(false);
    const untested = [
      screen.getByRole('combobox', { name: 'Rights and obligations risk of material misstatement' }),
      screen.getByRole('combobox', { name: 'Rights and obligations assurance already obtained' }),
    ];
    expect(untested.map((select) => [(select as HTMLSelectElement).value, select.hasAttribute('disabled')])).toEqual([
      ['high', true],
      ['none', true],
    ]);
  });

  it.each<[string, (user: UserEvent) => Promise<void>, AssertionJudgement[]]>([
    [
      'ticking appends the assertion at high risk with no assurance',
      (user) => user.click(screen.getByRole('checkbox', { name: 'Test Valuation and allocation' })),
      [C_LOW, EO_HIGH, { assertion: 'valuation_and_allocation', rmm: 'high', assuranceObtained: 'none' }],
    ],
    [
      'unticking removes the assertion and keeps the others in order',
      (user) => user.click(screen.getByRole('checkbox', { name: 'Test Completeness' })),
      [EO_HIGH],
    ],
    [
      'a risk select replaces that assertion’s risk only',
      (user) =>
        user.selectOptions(
          screen.getByRole('combobox', { name: 'Existence and occurrence risk of material misstatement' }),
          'Medium',
        ),
      [C_LOW, { ...EO_HIGH, rmm: 'medium' }],
    ],
    [
      'an assurance select replaces that assertion’s assurance only',
      (user) =>
        user.selectOptions(screen.getByRole('combobox', { name: 'Completeness assurance already obtained' }), 'High'),
      [{ ...C_LOW, assuranceObtained: 'high' }, EO_HIGH],
    ],
  ])('%s', async (_case, act, expected) => {
    const user = userEvent.setup();
    const { props } = renderGrid({ judgements: [C_LOW, EO_HIGH] });
    await act(user);
    expect(props.onChange).toHaveBeenCalledTimes(1);
    expect(props.onChange).toHaveBeenCalledWith(expected);
  });

  it('disables every check box and select when disabled, tested or not', () => {
    renderGrid({ judgements: [C_LOW, EO_HIGH], disabled: true });
    const controls = [...screen.getAllByRole('checkbox'), ...screen.getAllByRole('combobox')];
    expect(controls).toHaveLength(12);
    expect(controls.filter((control) => !(control as HTMLInputElement | HTMLSelectElement).disabled)).toEqual([]);
  });
});

describe('JudgementGrid: the derived plan', () => {
  it('sends nothing and shows no readout for a section with no judgements', () => {
    const { props } = renderGrid({ judgements: [], populationAmount: '5000.00' });
    expect(props.derive).not.toHaveBeenCalled();
    expect(props.plan).not.toHaveBeenCalled();
    expect(screen.queryByRole('region', READOUT)).toBeNull();
    expect(screen.queryByText(FINAL_SENTENCE)).toBeNull();
  });

  it('shows the worked example: factor 2.78, interval 100.00, and a size that needs a population', async () => {
    const { props } = renderGrid({ judgements: [C_HIGH] });
    expect(await shownReadout()).toEqual([
      ['Overall risk factor', '2.78'],
      ['Specific materiality', '278.00'],
      ['Sampling interval', '100.00'],
      ['Sample size', 'Needs a population'],
    ]);
    expect(props.derive).toHaveBeenCalledWith(ENGAGEMENT, ACCOUNT, [C_HIGH]);
    expect(props.plan).not.toHaveBeenCalled();
    screen.getByText(FINAL_SENTENCE);
    expect(screen.queryByText(PROVISIONAL_SENTENCE)).toBeNull();

    const workings = workingsOf();
    expect(workings.open).toBe(false);
    expect(within(workings).getAllByRole('row').map((row) => row.textContent)).toEqual([
      'AssertionRMM factorLess assuranceNet',
      'Completeness2.7802.78',
    ]);
  });

  it('shows amounts in the display form and marks a net factor held at zero', async () => {
    const factor: MusFactor = {
      ...EXAMPLE,
      assertionFactors: [
        ...EXAMPLE.assertionFactors,
        {
          assertion: 'valuation_and_allocation',
          rmm: 'low',
          assuranceObtained: 'high',
          rmmFactor: '0.96',
          assuranceFactor: '2.78',
          netFactor: '0',
          clampedAtZero: true,
        },
      ],
      overallRiskFactor: '1.39',
      specificMateriality: '75000',
      samplingInterval: '53956.834532',
    };
    renderGrid({
      judgements: [C_HIGH, { assertion: 'valuation_and_allocation', rmm: 'low', assuranceObtained: 'high' }],
      derive: vi.fn(async () => factor),
    });
    expect((await shownReadout()).slice(0, 3)).toEqual([
      ['Overall risk factor', '1.39'],
      ['Specific materiality', '75 000.00'],
      ['Sampling interval', '53 956.83'],
    ]);
    const rows = within(workingsOf()).getAllByRole('row');
    expect(rows.slice(1).map((row) => row.textContent)).toEqual([
      'Completeness2.7802.78',
      'Valuation and allocation0.962.780 — assurance exceeded the risk, so this is held at zero',
    ]);
  });

  it.each([
    { residual: false, label: 'Sample size (provisional)', provisional: true },
    { residual: true, label: 'Sample size', provisional: false },
  ])('with a population amount (residual: $residual) shows the planned size as "$label"', async ({ residual, label, provisional }) => {
    const { props } = renderGrid({ judgements: [C_HIGH, EO_HIGH], populationAmount: '5000.00', residual });
    await screen.findByText('25');
    expect(readout()[3]).toEqual([label, '25']);
    expect(props.plan).toHaveBeenCalledWith(ENGAGEMENT, ACCOUNT, '5000.00', [C_HIGH, EO_HIGH]);
    expect(screen.queryByText(PROVISIONAL_SENTENCE) !== null).toBe(provisional);
    expect(screen.queryByText(FINAL_SENTENCE)).toBeNull();
  });

  it('plans nothing for a side with no residual left to sample, and says why', async () => {
    const reason = 'No residual left to sample: every unit with a positive exposure is tested in full.';
    const { props } = renderGrid({ populationAmount: '5000.00', nothingLeft: reason, pairedPreviewHeld: true });
    expect((await shownReadout())[3]).toEqual(['Sample size', 'None — no residual left to sample']);
    screen.getByText(reason);
    expect(props.plan).not.toHaveBeenCalled();
    for (const sentence of [FINAL_SENTENCE, PROVISIONAL_SENTENCE, PREVIEW_HELD_SENTENCE]) {
      expect(screen.queryByText(sentence)).toBeNull();
    }
  });

  it('refers to the populations stage for the sizes while a paired preview is held', async () => {
    renderGrid({ pairedPreviewHeld: true });
    await screen.findByRole('region', READOUT);
    screen.getByText(PREVIEW_HELD_SENTENCE);
    expect(screen.queryByText(FINAL_SENTENCE)).toBeNull();
  });

  it('shows a factor failure in the grid, clears the readout, and clears the failure with the next factor', async () => {
    const derive = vi.fn(async (): Promise<MusFactor> => EXAMPLE);
    const { update } = renderGrid({ derive });
    await screen.findByRole('region', READOUT);

    derive.mockRejectedValueOnce({
      code: 'AUDIT_ENGAGEMENT_SPECIFIC_MATERIALITY_INVALID',
      message: 'Specific materiality must be greater than zero.\nSet it on the engagement.',
      issues: [],
    });
    update({ judgements: [C_LOW] });
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Specific materiality must be greater than zero. Set it on the engagement.',
    );
    expect(screen.queryByRole('region', READOUT)).toBeNull();

    update({ judgements: [C_HIGH] });
    await screen.findByRole('region', READOUT);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a plan failure clears only the size, with no alert', async () => {
    const plan = vi.fn(async (): Promise<MusPlan> => planOf(25));
    const { update } = renderGrid({ populationAmount: '5000.00', residual: true, plan });
    await screen.findByText('25');

    plan.mockRejectedValueOnce(new Error('Population amount must be greater than zero.'));
    update({ populationAmount: '0.00' });
    await screen.findByText('Needs a population');
    expect(readout()).toEqual([
      ['Overall risk factor', '2.78'],
      ['Specific materiality', '278.00'],
      ['Sampling interval', '100.00'],
      ['Sample size', 'Needs a population'],
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('JudgementGrid: the live calls', () => {
  it('keeps only the factor of the latest change when replies come back in reverse order', async () => {
    const first = deferred<MusFactor>();
    const second = deferred<MusFactor>();
    const derive = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { update } = renderGrid({ derive });
    update({ judgements: [C_LOW] });
    expect(derive).toHaveBeenCalledTimes(2);

    await act(async () => second.resolve(factorWithInterval('200.00')));
    await act(async () => first.resolve(factorWithInterval('100.00')));
    expect(readout()[2]).toEqual(['Sampling interval', '200.00']);
  });

  it('keeps only the plan of the latest amount, and a new amount asks for no new factor', async () => {
    const first = deferred<MusPlan>();
    const second = deferred<MusPlan>();
    const plan = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { props, update } = renderGrid({ populationAmount: '1000.00', residual: true, plan });
    update({ populationAmount: '2000.00' });
    expect(plan).toHaveBeenCalledTimes(2);
    expect(props.derive).toHaveBeenCalledTimes(1);

    await act(async () => second.resolve(planOf(20, '2000.00')));
    await act(async () => first.resolve(planOf(10, '1000.00')));
    expect(readout()[3]).toEqual(['Sample size', '20']);
  });

  it('drops a reply that arrives after the grades were all cleared', async () => {
    const pending = deferred<MusFactor>();
    const { update } = renderGrid({ derive: vi.fn(() => pending.promise) });
    update({ judgements: [] });
    await act(async () => pending.resolve(EXAMPLE));
    expect(screen.queryByRole('region', READOUT)).toBeNull();
  });

  it('follows the grades, not the list or the functions: an equal list sends nothing, a new engagement asks again', async () => {
    const derive = vi.fn(async () => EXAMPLE);
    const plan = vi.fn(async () => planOf(25));
    // The owner hands new functions on every render, as an inline arrow would.
    const fresh = () => ({
      derive: (...args: Parameters<typeof derive>) => derive(...args),
      plan: (...args: Parameters<typeof plan>) => plan(...args),
      onChange: vi.fn(),
    });
    const { update } = renderGrid({ judgements: [C_HIGH, EO_HIGH], populationAmount: '5000.00', ...fresh() });
    await screen.findByText('25');
    update({ judgements: [{ ...C_HIGH }, { ...EO_HIGH }], ...fresh() });
    expect([derive.mock.calls.length, plan.mock.calls.length]).toEqual([1, 1]);

    const next = engagementOf(5);
    update({ engagement: next, ...fresh() });
    expect([derive.mock.calls.length, plan.mock.calls.length]).toEqual([2, 2]);
    expect(derive).toHaveBeenLastCalledWith(next, ACCOUNT, [C_HIGH, EO_HIGH]);
    expect(plan).toHaveBeenLastCalledWith(next, ACCOUNT, '5000.00', [C_HIGH, EO_HIGH]);
    await screen.findByText('25');
  });
});
