import type { ReactNode } from 'react';
import { SessionProvider } from '../session/SessionProvider';
import type { Session } from '../session/session';
import { CrashScreen } from '../widgets/CrashScreen';

export interface AppProvidersProps {
  /** The page's one session; it carries the DesktopApi every command goes through. */
  session: Session;
  children?: ReactNode;
}

/** What every view stands in: the crash screen around everything, and the session. */
export function AppProviders({ session, children }: AppProvidersProps) {
  return (
    <CrashScreen toolName="Zelvik Quarrow">
      <SessionProvider session={session}>{children}</SessionProvider>
    </CrashScreen>
  );
}
