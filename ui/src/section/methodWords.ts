// A stored sampling plan in words, as a reopened revision's method stage names the method it
// starts from: the method, its size where the plan states one, and the seed that reproduces it.
import type { SamplingPlan } from '../api/records';

export function planInWords(plan: SamplingPlan): string {
  const method = plan.method;
  let what: string;
  switch (method.method) {
    case 'random':
      what = `random selection of ${method.requestedSize}`;
      break;
    case 'stratified': {
      const count = method.strata.length;
      what = `stratified random selection over ${count} ${count === 1 ? 'stratum' : 'strata'}`;
      break;
    }
    default:
      what = 'monetary-unit sampling, its size from the assertion grid';
  }
  return `${what}, seed ${plan.seed}`;
}
