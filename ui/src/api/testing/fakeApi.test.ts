import { describe, expect, it } from 'vitest';
import { OPERATIONS } from '../commandTable';
import { BROWSER_MODE_MESSAGE } from '../desktopApi';
import { DesktopError } from '../desktopError';
import type { EngagementOpenResult } from '../records';
import { UnscriptedCallError, createFakeApi } from './fakeApi';

describe('the fake desktop api', () => {
  it('offers every operation of the table', () => {
    const fake = createFakeApi();
    for (const entry of OPERATIONS) expect(typeof fake[entry.operation]).toBe('function');
    expect(fake.available).toBe(true);
  });

  it('answers with the scripted reply itself, not a copy, and records the call', async () => {
    const opened = { path: 'C:/clients/a.json' } as EngagementOpenResult;
    const fake = createFakeApi({ openEngagement: opened, generateSeed: 'ab' });
    await expect(fake.openEngagement()).resolves.toBe(opened);
    await expect(fake.generateSeed()).resolves.toBe('ab');
    expect(fake.calls).toEqual([
      { operation: 'openEngagement', args: [] },
      { operation: 'generateSeed', args: [] },
    ]);
  });

  it('answers null when null is scripted', async () => {
    const fake = createFakeApi({ openEngagement: null });
    await expect(fake.openEngagement()).resolves.toBeNull();
  });

  it('rejects with a scripted DesktopError, and with one a function returns or throws', async () => {
    const failure = new DesktopError('Risk is missing.', 'AUDIT_PROJECT_ERROR', [
      { field: 'risk', code: 'RISK_MISSING', message: 'Risk is missing.' },
    ]);
    const fake = createFakeApi({
      generateSeed: failure,
      openEngagement: () => failure,
      openLaunchEngagement: () => {
        throw failure;
      },
    });
    await expect(fake.generateSeed()).rejects.toBe(failure);
    await expect(fake.openEngagement()).rejects.toBe(failure);
    await expect(fake.openLaunchEngagement()).rejects.toBe(failure);
  });

  it('passes the arguments to a scripted function and keeps them per operation', async () => {
    const fake = createFakeApi({
      saveGlTemplate: async (bytes) => ({ path: `saved ${Array.from(bytes).length}`, notConfirmedOnDisk: null }),
    });
    await expect(fake.saveGlTemplate(new Uint8Array([1, 2, 3]))).resolves.toEqual({
      path: 'saved 3',
      notConfirmedOnDisk: null,
    });
    await fake.saveGlTemplate([4]);
    expect(fake.callsTo('saveGlTemplate')).toEqual([[new Uint8Array([1, 2, 3])], [[4]]]);
    expect(fake.callsTo('generateSeed')).toEqual([]);
  });

  it('lets a test change an answer between calls', async () => {
    const fake = createFakeApi({ generateSeed: 'first' });
    await expect(fake.generateSeed()).resolves.toBe('first');
    fake.answer('generateSeed', 'second');
    await expect(fake.generateSeed()).resolves.toBe('second');
  });

  it('fails an unscripted call loudly, with no DesktopError a screen could take for a native failure', async () => {
    const fake = createFakeApi({ generateSeed: 'ab' });
    const rejected = fake.openEngagement();
    await expect(rejected).rejects.toBeInstanceOf(UnscriptedCallError);
    await expect(rejected).rejects.not.toBeInstanceOf(DesktopError);
    await expect(rejected).rejects.toThrow(/openEngagement/);
    expect(fake.unscripted).toEqual(['openEngagement']);
    expect(fake.calls).toEqual([{ operation: 'openEngagement', args: [] }]);
    expect(() => fake.expectAllScripted()).toThrow('Unscripted desktop calls: openEngagement');
  });

  it('passes expectAllScripted when every call found its answer', async () => {
    const fake = createFakeApi({ generateSeed: 'ab' });
    await fake.generateSeed();
    expect(() => fake.expectAllScripted()).not.toThrow();
  });

  it('fails every operation with the browser-mode error when not available, scripted or not', async () => {
    const fake = createFakeApi({ generateSeed: 'ab' }, { available: false });
    expect(fake.available).toBe(false);
    for (const operation of ['generateSeed', 'openEngagement'] as const) {
      const failure = await fake[operation]().catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(DesktopError);
      expect(failure).toMatchObject({ message: BROWSER_MODE_MESSAGE, code: undefined, issues: [] });
    }
    expect(fake.unscripted).toEqual([]);
  });
});
