// The judgement grid's live figures: the risk factor and, once there is a population, the plan.
// These calls run beside any action (never through runAction, never setting the busy flag), so
// they may overlap each other and a running command; each call is numbered and only the reply
// to the latest change is kept.

import { useEffect, useRef, useState } from 'react';
import type { AssertionJudgement, Engagement, MusFactor, MusPlan } from '../../api/records';
import { errorLines } from '../../session/texts';

export interface JudgementGridInput {
  engagement: Engagement;
  accountId: string;
  judgements: readonly AssertionJudgement[];
  populationAmount: string | null;
  derive(engagement: Engagement, accountId: string, judgements: AssertionJudgement[]): Promise<MusFactor>;
  plan(engagement: Engagement, accountId: string, populationAmount: string, judgements: AssertionJudgement[]): Promise<MusPlan>;
}

export interface JudgementGridFigures {
  factor: MusFactor | null;
  plan: MusPlan | null;
  /** The last factor failure, shown in the grid rather than the error panel. */
  error: string | null;
}

/** A population amount worth planning on: a blank text counts as none. */
export function hasPopulationAmount(amount: string | null): amount is string {
  return amount !== null && amount.trim() !== '';
}

/**
 * The judgements as one text, so the calls follow the grades and not the list's identity: a
 * parent that renders again with an equal list sends nothing.
 */
function judgementsKey(judgements: readonly AssertionJudgement[]): string {
  return judgements.map((j) => `${j.assertion}/${j.rmm}/${j.assuranceObtained}`).join(',');
}

function failureText(error: unknown): string {
  return errorLines(error).join(' ');
}

export function useJudgementGrid(input: JudgementGridInput): JudgementGridFigures {
  const { engagement, accountId, judgements, populationAmount } = input;
  const [factor, setFactor] = useState<MusFactor | null>(null);
  const [plan, setPlan] = useState<MusPlan | null>(null);
  const [error, setError] = useState<string | null>(null);

  // The owner may hand new functions on every render; a new function is not a new question.
  const calls = useRef({ derive: input.derive, plan: input.plan });
  useEffect(() => {
    calls.current = { derive: input.derive, plan: input.plan };
  });

  // The number of the latest call of each kind; a reply carrying another number is stale. The
  // effects' clean-up advances it, so a change or the grid going away drops replies in flight.
  const factorCall = useRef(0);
  const planCall = useRef(0);

  const key = judgementsKey(judgements);
  const amount = hasPopulationAmount(populationAmount) ? populationAmount : null;

  useEffect(() => {
    const number = ++factorCall.current;
    if (judgements.length === 0) {
      setFactor(null);
      setError(null);
      return;
    }
    calls.current.derive(engagement, accountId, [...judgements]).then(
      (reply) => {
        if (number !== factorCall.current) return;
        setFactor(reply);
        setError(null);
      },
      (failure: unknown) => {
        if (number !== factorCall.current) return;
        setFactor(null);
        setError(failureText(failure));
      },
    );
    return () => {
      factorCall.current += 1;
    };
    // `judgements` is followed through its key: equal grades make no new call.
  }, [engagement, accountId, key]);

  useEffect(() => {
    const number = ++planCall.current;
    if (amount === null || judgements.length === 0) {
      setPlan(null);
      return;
    }
    calls.current.plan(engagement, accountId, amount, [...judgements]).then(
      (reply) => {
        if (number !== planCall.current) return;
        setPlan(reply);
        setError(null);
      },
      () => {
        // Without a plan the readout says the size needs a population; the factor's failure,
        // if any, already tells the user what is wrong.
        if (number !== planCall.current) return;
        setPlan(null);
      },
    );
    return () => {
      planCall.current += 1;
    };
  }, [engagement, accountId, key, amount]);

  return { factor, plan, error };
}
