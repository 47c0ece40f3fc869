// Every save of the engagement goes through one queue, so that the file is written one save at a
// time in the order of the changes. A save still waiting when a newer one comes is replaced by
// it: the newer engagement carries every change the older one did. Each save reads the path when
// it starts, so a never-saved engagement asks for its file once and the saves after it use the
// file that was chosen.
import type { DesktopApi } from '../api/desktopApi';
import type { Engagement, EngagementSaveResult } from '../api/records';

export const SUGGESTED_ENGAGEMENT_NAME = 'audit-engagement.json';

export interface SaveQueueHost {
  readonly api: DesktopApi;
  /** The engagement path held now; null for a never-saved engagement. */
  path(): string | null;
  /** Told of every reply with the engagement it saved, before the callers that waited for it. */
  saved(reply: EngagementSaveResult | null, engagement: Engagement): void;
  /**
   * The fingerprint of the version of the file this window opened or last saved: sent with a save
   * to that file, which the native side refuses when the file holds another version by then.
   */
  openedFingerprint?(): string | null;
  /** Told of a save that failed, before the callers that waited for it. */
  failed?(error: unknown): void;
}

export interface SaveQueue {
  /** Queues a save; resolves with its reply, or with that of the newer save that replaced it. */
  save(engagement: Engagement): Promise<EngagementSaveResult | null>;
  /** Resolves once no save runs or waits. */
  settled(): Promise<void>;
  /** True while a save runs or waits. */
  pending(): boolean;
}

interface Waiter {
  resolve(reply: EngagementSaveResult | null): void;
  reject(error: unknown): void;
}

interface Job {
  engagement: Engagement;
  waiters: Waiter[];
}

export function createSaveQueue(host: SaveQueueHost): SaveQueue {
  let running = false;
  let waiting: Job | null = null;
  let idle: (() => void)[] = [];

  const pump = async () => {
    if (running) return;
    const job = waiting;
    if (job === null) {
      const settled = idle;
      idle = [];
      for (const done of settled) done();
      return;
    }
    waiting = null;
    running = true;
    try {
      const path = host.path();
      const opened = path === null ? null : (host.openedFingerprint?.() ?? null);
      const reply =
        opened === null
          ? await host.api.saveEngagement(job.engagement, path, SUGGESTED_ENGAGEMENT_NAME)
          : await host.api.saveEngagement(job.engagement, path, SUGGESTED_ENGAGEMENT_NAME, opened);
      host.saved(reply, job.engagement);
      for (const waiter of job.waiters) waiter.resolve(reply);
    } catch (error) {
      host.failed?.(error);
      for (const waiter of job.waiters) waiter.reject(error);
    } finally {
      running = false;
      void pump();
    }
  };

  return {
    save(engagement) {
      return new Promise((resolve, reject) => {
        const waiters = waiting === null ? [] : waiting.waiters;
        waiting = { engagement, waiters: [...waiters, { resolve, reject }] };
        void pump();
      });
    },
    settled() {
      if (!running && waiting === null) return Promise.resolve();
      return new Promise((resolve) => idle.push(resolve));
    },
    pending: () => running || waiting !== null,
  };
}
