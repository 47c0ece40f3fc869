// Stage 02: the method form, prefilled to the ordinary monetary-unit case, then the optional
// rules, strata and manual additions. Nothing here is sent but a request for a seed; stage 03
// builds the records from what is kept.
import { useRef, type FormEvent } from 'react';
import { Field, reportedByForm } from '../../widgets/Field';
import { fieldChange, focusField, FormRefusal } from './fields';
import { ManualSection, StratumSection } from './MethodLists';
import { SEED_PATTERN } from '../../section/planRecords';
import { RuleSection } from './RuleSection';
import { useMethodStage, type ReopenedFrom } from './useMethodStage';
import { planInWords } from '../../section/methodWords';
import { PREFILLED_TAG, prefillTag, prefilledHelp } from './methodMemory';

const DISCLAIMER =
  'Zelvik does not determine an ISA-compliant sample size or make an audit conclusion. Every threshold, priority, score and sample-size input is supplied by the user or their firm methodology. A risk flag is a transparent selection/review indicator, not proof of error, fraud or misstatement.';

/**
 * A reopened revision's stage starts from a method already drawn with, not from the prefill: it
 * says which (saved for the revision, or the last finalised run's), with its size and seed, and
 * what a change does.
 */
export function reopenedIntro({ revision, saved, plan }: ReopenedFrom): string {
  const from = saved
    ? `Revision ${revision} is reopened. The method saved for it: ${planInWords(plan)}.`
    : `Revision ${revision} is reopened, on the method of the last finalised run as finalised: ${planInWords(plan)}.`;
  return (
    `${from} Change only what this revision does differently, then save: building both sides draws with the method ` +
    `saved, and finalising records it with revision ${revision}. The finalised run keeps the method it was drawn with.`
  );
}

export function MethodStage() {
  const stage = useMethodStage();
  const formRef = useRef<HTMLFormElement>(null);
  const form = stage.method.form;
  const nativeOff = stage.busy || !stage.available;

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    focusField(formRef.current, await stage.save());
  };

  return (
    <section className="form-stack" aria-labelledby="method-heading">
      <p className="stage-eyebrow">Stage 02 · the method, prefilled</p>
      <h2 id="method-heading" tabIndex={-1}>
        Method &amp; rules
      </h2>
      {stage.reopenedFrom === null ? (
        <p>
          Prefilled to the firm’s ordinary case: monetary-unit sampling off the assertion grid, with a fresh seed. This
          is the firm’s MUS working-paper method. {DISCLAIMER} For the ordinary sample nothing here needs typing — the
          boxes tagged <span className="field-required">{PREFILLED_TAG}</span> already hold the ordinary answers, and
          every other box is optional narrative for the working paper. Change only what this section does differently,
          then save.
        </p>
      ) : (
        <p>
          {reopenedIntro(stage.reopenedFrom)} {DISCLAIMER}
        </p>
      )}

      <FormRefusal text={stage.refusalIn('method')} />
      <form
        ref={formRef}
        className="form-stack"
        aria-label="Method"
        onChange={fieldChange(stage.setMethodField)}
        onSubmit={(event) => void submit(event)}
      >
        <div className="form-grid three">
          <Field
            label="Assessed risk level"
            tag={prefillTag(form, 'assessedRiskLevel')}
            help={prefilledHelp(form.method, 'assessedRiskLevel')}
          >
            <input name="assessedRiskLevel" value={form.assessedRiskLevel} required onChange={reportedByForm} />
          </Field>
          <Field
            label="Expected misstatement"
            help="Optional. If you expect a known level of misstatement, state it for the paper. It changes no calculation here."
          >
            <input name="expectedMisstatement" value={form.expectedMisstatement} onChange={reportedByForm} />
          </Field>
          <Field
            label="Approved methodology source"
            help="Optional. Where the method comes from — the firm's methodology, a standard, a signed prior-year paper. Printed on the working paper."
          >
            <input name="approvedMethodologySource" value={form.approvedMethodologySource} onChange={reportedByForm} />
          </Field>
          <Field
            label="Selection method"
            help="Monetary-unit sampling is the firm's ordinary working-paper method and the prefill — its interval and sample size come from the stage-01 grid. Zelvik does not determine an ISA-compliant sample size or an audit conclusion. Random and stratified exist for the rare population MUS does not fit."
          >
            <select name="method" value={form.method} onChange={reportedByForm}>
              <option value="random">Reproducible random</option>
              <option value="stratified">User-defined stratified random</option>
              <option value="mus" disabled={!stage.engagementOpen}>
                {stage.engagementOpen ? 'Monetary-unit sampling' : 'Monetary-unit sampling — needs an engagement'}
              </option>
            </select>
          </Field>
          {form.method === 'random' ? (
            <Field
              label="Requested representative residual sample size"
              tag="required"
              help="Only the random method asks this: how many residual items to draw once key items are carved out. MUS derives its own size from the grid."
            >
              <input type="number" name="sampleSize" min={1} value={form.sampleSize} required onChange={reportedByForm} />
            </Field>
          ) : null}
          <Field
            label="Seed"
            help="Optional. The random draw's starting number — the same seed reproduces the same selection, which is what makes the draw reviewable. Left blank, a secure one is generated on save."
          >
            <input
              name="seed"
              value={form.seed}
              pattern={SEED_PATTERN}
              autoComplete="off"
              spellCheck={false}
              onChange={reportedByForm}
            />
          </Field>
          <Field
            label="Risk-score target threshold"
            help="Optional, and only used with transparent rules that award points: rows scoring at or above this many points are selected as risk-targeted."
          >
            <input
              type="number"
              name="riskScoreTargetThreshold"
              min={1}
              value={form.riskScoreTargetThreshold}
              onChange={reportedByForm}
            />
          </Field>
        </div>
        <Field
          label="Risk assessment reason"
          tag={prefillTag(form, 'riskAssessmentReason')}
          help="One or two sentences for the paper on why the risk is graded as it is. The prefill states the honest ordinary answer: the grid on stage 01 is the assessment."
        >
          <textarea name="riskAssessmentReason" value={form.riskAssessmentReason} required onChange={reportedByForm} />
        </Field>
        <Field
          label="Controls reliance or no-reliance basis"
          help="Optional. If you rely on controls (or deliberately do not), say why — assurance from controls is what the grid's 'assurance already obtained' column nets off."
        >
          <textarea name="controlsRelianceBasis" value={form.controlsRelianceBasis} onChange={reportedByForm} />
        </Field>
        <Field
          label="Sample-size basis"
          tag={prefillTag(form, 'sampleSizeBasis')}
          help={prefilledHelp(form.method, 'sampleSizeBasis')}
        >
          <textarea name="sampleSizeBasis" value={form.sampleSizeBasis} required onChange={reportedByForm} />
        </Field>
        <div className="button-cluster">
          <button type="button" className="button" disabled={nativeOff} onClick={() => void stage.generateSeed()}>
            Generate secure seed
          </button>
        </div>
        {form.method === 'mus' ? (
          <p className="notice">
            Monetary-unit sampling derives its interval and sample size from the assertion grid on stage 01. Change a grade
            there — one grid, so the plan and the paper cannot disagree.
          </p>
        ) : null}
        <div className="button-cluster">
          <button type="submit" className="button primary" disabled={nativeOff}>
            Save method and continue
          </button>
        </div>
      </form>

      <RuleSection stage={stage} />
      {form.method === 'stratified' ? <StratumSection stage={stage} /> : null}
      <ManualSection stage={stage} />
    </section>
  );
}
