import { useSession, useSessionState } from '../session/SessionProvider';
import { BusyOverlay } from '../widgets/BusyOverlay';
import { ErrorPanel } from '../widgets/ErrorPanel';

// The screens come later; until then the window shows the product's name, and the busy pill and
// the error panel only while a call runs or after one failed.
export function App() {
  const session = useSession();
  const busy = useSessionState((state) => state.busy);
  const failure = useSessionState((state) => state.failure);
  return (
    <main className="app-shell">
      <h1 className="product-name">Zelvik Quarrow</h1>
      {failure ? <ErrorPanel lines={failure.lines} issues={failure.issues} onDismiss={session.clearFailure} /> : null}
      {busy !== null ? <BusyOverlay label={busy} /> : null}
    </main>
  );
}
