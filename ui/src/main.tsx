import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { AppProviders } from './app/AppProviders';
import { SLICES } from './app/slices';
import { workbookBuilders } from './app/workbookBuilders';
import { desktopApi } from './api/desktopApi';
import { createSession } from './session/session';
import './styles/app.css';

// Reachable from the console and from the window's automation; it offers nothing that the
// bridge itself does not.
Object.defineProperty(window, 'quarrowDesktopApi', { value: desktopApi });
// The workbook builders turn records into bytes, with the figures the native side derives.
Object.defineProperty(window, 'quarrowWorkbooks', { value: workbookBuilders(desktopApi) });

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppProviders session={createSession(desktopApi, {}, { slices: SLICES })}>
        <App />
      </AppProviders>
    </StrictMode>,
  );
}
