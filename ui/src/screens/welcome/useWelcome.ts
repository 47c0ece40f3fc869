// The welcome view's two ways in: a new engagement, or one from its file.
import { openExistingEngagement } from '../../session/flows';
import { useSession, useSessionState } from '../../session/SessionProvider';

export function useWelcome() {
  const session = useSession();
  const busy = useSessionState((state) => state.busy !== null);
  const launching = useSessionState((state) => state.launching);
  return {
    available: session.api.available,
    // Until the launch has answered, the launch client's engagement may still arrive.
    waiting: busy || launching,
    createNew: () => session.update({ view: 'engagement' }),
    openExisting: () => openExistingEngagement(session),
  };
}
