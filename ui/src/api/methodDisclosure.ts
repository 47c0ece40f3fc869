// The method disclosure as the native side sends it, read into a typed record before any
// screen shows it: a reply of another shape is refused rather than shown half-filled.
import type { DesktopApi } from './desktopApi';
import type { MethodDisclosure } from './records';

export type { MethodDisclosure, RiskFactorPolicy } from './records';

const TEXT_MEMBERS = [
  'disclaimer',
  'crateVersion',
  'selectionAlgorithmVersion',
  'sampleRunSchemaVersion',
  'musSource',
  'musSourceSha256',
  'samplingSource',
  'samplingSourceSha256',
] as const;

const POLICY_MEMBERS = ['policyVersion', 'high', 'medium', 'low'] as const;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function malformed(member: string): Error {
  return new Error(`The method disclosure could not be read: ${member} is missing or not text.`);
}

/** Reads the reply of `getMethodDisclosure`; throws with a readable message when it is malformed. */
export function readMethodDisclosure(reply: unknown): MethodDisclosure {
  if (!isRecord(reply)) throw new Error('The method disclosure could not be read: the reply is not an object.');
  const policy = reply.riskFactorPolicy;
  if (!isRecord(policy)) {
    throw new Error('The method disclosure could not be read: riskFactorPolicy is missing or not an object.');
  }
  for (const member of TEXT_MEMBERS) {
    if (typeof reply[member] !== 'string') throw malformed(member);
  }
  for (const member of POLICY_MEMBERS) {
    if (typeof policy[member] !== 'string') throw malformed(`riskFactorPolicy.${member}`);
  }
  const text = (member: (typeof TEXT_MEMBERS)[number]) => reply[member] as string;
  return {
    disclaimer: text('disclaimer'),
    crateVersion: text('crateVersion'),
    selectionAlgorithmVersion: text('selectionAlgorithmVersion'),
    sampleRunSchemaVersion: text('sampleRunSchemaVersion'),
    riskFactorPolicy: {
      policyVersion: policy.policyVersion as string,
      high: policy.high as string,
      medium: policy.medium as string,
      low: policy.low as string,
    },
    musSource: text('musSource'),
    musSourceSha256: text('musSourceSha256'),
    samplingSource: text('samplingSource'),
    samplingSourceSha256: text('samplingSourceSha256'),
  };
}

/** Asks the native side for its disclosure and reads it. */
export async function fetchMethodDisclosure(api: Pick<DesktopApi, 'getMethodDisclosure'>): Promise<MethodDisclosure> {
  return readMethodDisclosure(await api.getMethodDisclosure());
}
