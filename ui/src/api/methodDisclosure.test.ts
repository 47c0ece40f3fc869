import { describe, expect, it } from 'vitest';
import { fetchMethodDisclosure, readMethodDisclosure } from './methodDisclosure';

const REPLY = {
  crateVersion: '0.1.4',
  selectionAlgorithmVersion: 'sha256-counter-fisher-yates-v1',
  sampleRunSchemaVersion: 'audit-sample-run-v2',
  riskFactorPolicy: { policyVersion: 'wqj-2.78-1.74-0.96-v1', high: '2.78', medium: '1.74', low: '0.96' },
  disclaimer: 'Zelvik does not determine an ISA-compliant sample size.',
  musSource: 'line one\r\nline two\r\n',
  musSourceSha256: 'a'.repeat(64),
  samplingSource: 'fn main() {}\r\n',
  samplingSourceSha256: 'b'.repeat(64),
};

describe('readMethodDisclosure', () => {
  it('keeps every member exactly, the sources with their line ends, and nothing else', () => {
    const read = readMethodDisclosure({ ...REPLY, extra: 'ignored' });
    expect(read).toEqual(REPLY);
  });

  it.each([
    ['null', null, 'the reply is not an object'],
    ['a list', [REPLY], 'the reply is not an object'],
    ['a text', JSON.stringify(REPLY), 'the reply is not an object'],
    ['no factor table', { ...REPLY, riskFactorPolicy: undefined }, 'riskFactorPolicy is missing or not an object'],
    ['a missing source', { ...REPLY, musSource: undefined }, 'musSource is missing or not text'],
    ['a version as a number', { ...REPLY, crateVersion: 14 }, 'crateVersion is missing or not text'],
    [
      'a factor as a number',
      { ...REPLY, riskFactorPolicy: { ...REPLY.riskFactorPolicy, high: 2.78 } },
      'riskFactorPolicy.high is missing or not text',
    ],
  ])('refuses %s with a message', (_name, reply, reason) => {
    expect(() => readMethodDisclosure(reply)).toThrow(`The method disclosure could not be read: ${reason}`);
  });
});

describe('fetchMethodDisclosure', () => {
  it('reads what the api answers', async () => {
    await expect(fetchMethodDisclosure({ getMethodDisclosure: async () => REPLY })).resolves.toEqual(REPLY);
  });

  it('passes on the api failure unchanged', async () => {
    const failing = { getMethodDisclosure: async () => Promise.reject(new Error('Command not found')) };
    await expect(fetchMethodDisclosure(failing)).rejects.toThrow('Command not found');
  });
});
