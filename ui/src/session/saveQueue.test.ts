import { describe, expect, it } from 'vitest';
import { DesktopError } from '../api/desktopError';
import type { Engagement, EngagementSaveResult } from '../api/records';
import { createFakeApi } from '../api/testing/fakeApi';
import { deferred, engagementOf, saved } from '../testing/engagements';
import { createSaveQueue } from './saveQueue';

type Reply = EngagementSaveResult | null;

/** A queue over a fake whose saves answer only when the test says, with the path the host holds. */
function queueWithHeldReplies(openedFingerprint?: () => string | null) {
  const replies: ReturnType<typeof deferred<Reply>>[] = [];
  const fake = createFakeApi({
    saveEngagement: () => {
      const reply = deferred<Reply>();
      replies.push(reply);
      return reply.promise;
    },
  });
  let path: string | null = null;
  const queue = createSaveQueue({
    api: fake,
    path: () => path,
    saved: (reply) => {
      if (reply !== null) path = reply.path;
    },
    openedFingerprint,
  });
  const revisionsSent = () => fake.callsTo('saveEngagement').map(([engagement]) => (engagement as Engagement).revision);
  const pathsSent = () => fake.callsTo('saveEngagement').map(([, currentPath]) => currentPath);
  return { fake, queue, replies, revisionsSent, pathsSent };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the save queue', () => {
  it('sends one save at a time, in the order of the changes, the newest replacing one that waits', async () => {
    const { queue, replies, revisionsSent } = queueWithHeldReplies();
    const first = queue.save(engagementOf(1));
    const second = queue.save(engagementOf(2));
    const third = queue.save(engagementOf(3));
    await flush();
    expect(revisionsSent()).toEqual([1]);
    expect(queue.pending()).toBe(true);

    replies[0]!.resolve(saved('/e/audit-engagement.json'));
    await expect(first).resolves.toEqual(saved('/e/audit-engagement.json'));
    await flush();
    // Revision 2 was replaced while it waited: revision 3 carries its change too.
    expect(revisionsSent()).toEqual([1, 3]);
    replies[1]!.resolve(saved('/e/audit-engagement.json'));
    await expect(second).resolves.toEqual(saved('/e/audit-engagement.json'));
    await expect(third).resolves.toEqual(saved('/e/audit-engagement.json'));
    await queue.settled();
    expect(queue.pending()).toBe(false);
  });

  it('sends the version the window last saw only with a save to its own file', async () => {
    const { fake, queue, replies } = queueWithHeldReplies(() => 'fp-1');
    const first = queue.save(engagementOf(1));
    await flush();
    replies[0]!.resolve(saved('/e/audit-engagement.json'));
    await first;
    const second = queue.save(engagementOf(2));
    await flush();
    replies[1]!.resolve(saved('/e/audit-engagement.json'));
    await second;
    expect(fake.callsTo('saveEngagement')).toEqual([
      [engagementOf(1), null, 'audit-engagement.json'],
      [engagementOf(2), '/e/audit-engagement.json', 'audit-engagement.json', 'fp-1'],
    ]);
  });

  it('reads the path when a save starts, so a never-saved engagement asks for its file once', async () => {
    const { queue, replies, pathsSent } = queueWithHeldReplies();
    const first = queue.save(engagementOf(1));
    const second = queue.save(engagementOf(2));
    await flush();
    replies[0]!.resolve(saved('/chosen.json'));
    await first;
    await flush();
    replies[1]!.resolve(saved('/chosen.json'));
    await second;
    expect(pathsSent()).toEqual([null, '/chosen.json']);
  });

  it('fails only the callers of the failed save and goes on with the next', async () => {
    const { queue, replies, revisionsSent } = queueWithHeldReplies();
    const first = queue.save(engagementOf(1));
    const second = queue.save(engagementOf(2));
    await flush();
    replies[0]!.reject(new DesktopError('The disk is full.'));
    await expect(first).rejects.toThrow('The disk is full.');
    await flush();
    replies[1]!.resolve(saved('/e.json'));
    await expect(second).resolves.toEqual(saved('/e.json'));
    expect(revisionsSent()).toEqual([1, 2]);
  });

  it('is settled at once when nothing waits, and only after the last save otherwise', async () => {
    const { queue, replies } = queueWithHeldReplies();
    await queue.settled();
    void queue.save(engagementOf(1));
    let settled = false;
    void queue.settled().then(() => {
      settled = true;
    });
    await flush();
    expect(settled).toBe(false);
    replies[0]!.resolve(null);
    await flush();
    expect(settled).toBe(true);
  });
});
