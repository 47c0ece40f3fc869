import { useId } from 'react';
import type {
  Assertion,
  AssertionJudgement,
  AssuranceLevel,
  Engagement,
  MusFactor,
  MusPlan,
  RiskGrade,
} from '../../api/records';
import { formatCount, formatMoney } from '../../lib/money';
import { MetricTile } from '../../widgets/MetricTile';
import { NumHeading } from '../../widgets/NumHeading';
import { hasPopulationAmount, useJudgementGrid } from './useJudgementGrid';

export interface JudgementGridProps {
  engagement: Engagement;
  accountId: string;
  judgements: readonly AssertionJudgement[];
  /** The population the size is planned on; none until a population is built. */
  populationAmount: string | null;
  /** Whether that amount is what is left after the individually significant items are carved out. */
  residual: boolean;
  /**
   * The preview's words when its side has no residual left to sample: there is then no size to
   * plan, and the grid says so instead. Null or left out otherwise.
   */
  nothingLeft?: string | null;
  pairedPreviewHeld: boolean;
  onChange(judgements: AssertionJudgement[]): void;
  derive(engagement: Engagement, accountId: string, judgements: AssertionJudgement[]): Promise<MusFactor>;
  plan(engagement: Engagement, accountId: string, populationAmount: string, judgements: AssertionJudgement[]): Promise<MusPlan>;
  disabled: boolean;
}

const ASSERTIONS: readonly { id: Assertion; code: string; label: string }[] = [
  { id: 'completeness', code: 'C', label: 'Completeness' },
  { id: 'existence_and_occurrence', code: 'EO', label: 'Existence and occurrence' },
  { id: 'rights_and_obligations', code: 'RO', label: 'Rights and obligations' },
  { id: 'valuation_and_allocation', code: 'VA', label: 'Valuation and allocation' },
];

const RISK_GRADES: readonly { value: RiskGrade; label: string }[] = [
  { value: 'high', label: 'High' },
  { value: 'medium', label: 'Medium' },
  { value: 'low', label: 'Low' },
];

const ASSURANCE_LEVELS: readonly { value: AssuranceLevel; label: string }[] = [
  { value: 'none', label: 'None' },
  { value: 'low', label: 'Low' },
  { value: 'medium', label: 'Medium' },
  { value: 'high', label: 'High' },
];

/** The size of a side whose every exposed unit is already tested in full. */
export const NOTHING_LEFT = 'None — no residual left to sample';

/** What a newly ticked assertion starts as: the most cautious grade, nothing relied on yet. */
const TICKED = { rmm: 'high', assuranceObtained: 'none' } as const;

function assertionLabel(id: Assertion): string {
  return ASSERTIONS.find((assertion) => assertion.id === id)?.label ?? id;
}

/** The assertions graded for a section, their risk and assurance, and the interval and size they give. */
export function JudgementGrid(props: JudgementGridProps) {
  const { judgements, residual, pairedPreviewHeld, onChange, disabled } = props;
  const nothingLeft = props.nothingLeft ?? null;
  // With nothing left to sample no amount is planned on, the whole side least of all.
  const populationAmount = nothingLeft === null ? props.populationAmount : null;
  const figures = useJudgementGrid({
    engagement: props.engagement,
    accountId: props.accountId,
    judgements,
    populationAmount,
    derive: props.derive,
    plan: props.plan,
  });
  const headingId = useId();
  const hasAmount = hasPopulationAmount(populationAmount);
  const provisional = figures.plan !== null && !residual;

  const tick = (assertion: Assertion, tested: boolean) => {
    if (tested) onChange([...judgements.filter((j) => j.assertion !== assertion), { assertion, ...TICKED }]);
    else onChange(judgements.filter((j) => j.assertion !== assertion));
  };

  const grade = (assertion: Assertion, change: Partial<Pick<AssertionJudgement, 'rmm' | 'assuranceObtained'>>) => {
    onChange(judgements.map((j) => (j.assertion === assertion ? { ...j, ...change } : j)));
  };

  return (
    <section aria-labelledby={headingId}>
      <h3 id={headingId}>Assertions and assessed risk</h3>
      <p>
        Only the assertions being tested are selected. Each one contributes its risk factor net of any assurance
        already obtained; the mean across the selected assertions divides into specific materiality to give the
        interval.
      </p>
      <div className="table-wrap">
        <table>
          <caption className="visually-hidden">
            Assertion risk grid: whether each assertion is tested, its risk of material misstatement, and the assurance
            already obtained
          </caption>
          <thead>
            <tr>
              <th scope="col">Tested</th>
              <th scope="col">Assertion</th>
              <th scope="col">Risk of material misstatement</th>
              <th scope="col">Assurance already obtained</th>
            </tr>
          </thead>
          <tbody>
            {ASSERTIONS.map(({ id, code, label }) => {
              const judgement = judgements.find((j) => j.assertion === id);
              const tested = judgement !== undefined;
              return (
                <tr key={id}>
                  <td>
                    <input
                      type="checkbox"
                      aria-label={`Test ${label}`}
                      checked={tested}
                      disabled={disabled}
                      onChange={(event) => tick(id, event.currentTarget.checked)}
                    />
                  </td>
                  <th scope="row">
                    <abbr title={label}>{code}</abbr> {label}
                  </th>
                  <td>
                    <select
                      aria-label={`${label} risk of material misstatement`}
                      value={judgement?.rmm ?? TICKED.rmm}
                      disabled={disabled || !tested}
                      onChange={(event) => grade(id, { rmm: event.currentTarget.value as RiskGrade })}
                    >
                      {RISK_GRADES.map((option) => (
                        <option key={option.value} value={option.value}>
                          {option.label}
                        </option>
                      ))}
                    </select>
                  </td>
                  <td>
                    <select
                      aria-label={`${label} assurance already obtained`}
                      value={judgement?.assuranceObtained ?? TICKED.assuranceObtained}
                      disabled={disabled || !tested}
                      onChange={(event) =>
                        grade(id, { assuranceObtained: event.currentTarget.value as AssuranceLevel })
                      }
                    >
                      {ASSURANCE_LEVELS.map((option) => (
                        <option key={option.value} value={option.value}>
                          {option.label}
                        </option>
                      ))}
                    </select>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>

      {figures.factor !== null && nothingLeft !== null ? <p>{nothingLeft}</p> : null}
      {figures.factor !== null && !hasAmount && nothingLeft === null ? (
        pairedPreviewHeld ? (
          // A paired preview plans each side on its own population; its sizes are on that stage.
          <p>{"Each side's sample size is shown on Populations & preview."}</p>
        ) : (
          <p>
            The interval above is final. The SAMPLE SIZE needs a population — it is the residual left after
            individually significant and unusual items are carved out, so it appears once the population is built.
          </p>
        )
      ) : null}
      {figures.plan !== null && hasAmount && !residual ? (
        <p>
          The sample size is provisional until the individually significant and unusual items are carved out, which
          happens when the selection is previewed. The interval does not move.
        </p>
      ) : null}
      {figures.error !== null ? <p role="alert">{figures.error}</p> : null}

      {figures.factor !== null ? (
        <>
          <section className="plan-readout" aria-label="Derived sampling plan">
            <MetricTile label="Overall risk factor" value={formatMoney(figures.factor.overallRiskFactor)} />
            <MetricTile label="Specific materiality" value={formatMoney(figures.factor.specificMateriality)} />
            <MetricTile label="Sampling interval" value={formatMoney(figures.factor.samplingInterval)} />
            <MetricTile
              label={provisional ? 'Sample size (provisional)' : 'Sample size'}
              value={
                figures.plan !== null
                  ? formatCount(figures.plan.sampleSize)
                  : nothingLeft !== null
                    ? NOTHING_LEFT
                    : 'Needs a population'
              }
            />
          </section>
          <details className="plan-workings">
            <summary>How the factor was derived</summary>
            <div className="table-wrap">
              <table>
                <thead>
                  <tr>
                    <th scope="col">Assertion</th>
                    <NumHeading>RMM factor</NumHeading>
                    <NumHeading>Less assurance</NumHeading>
                    <th scope="col">Net</th>
                  </tr>
                </thead>
                <tbody>
                  {figures.factor.assertionFactors.map((entry) => (
                    <tr key={entry.assertion}>
                      <th scope="row">{assertionLabel(entry.assertion)}</th>
                      <td className="num">{entry.rmmFactor}</td>
                      <td className="num">{entry.assuranceFactor}</td>
                      <td>
                        {entry.netFactor}
                        {entry.clampedAtZero ? ' — assurance exceeded the risk, so this is held at zero' : ''}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <p>
              A net factor of zero still counts toward the mean. The workbook left that cell blank and Excel’s AVERAGE
              skipped it, which inflated the factor and bought a larger sample than the stated method asks for.
            </p>
          </details>
        </>
      ) : null}
    </section>
  );
}
