import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { desktopApi } from './api/desktopApi';
import { workbookBuilders } from './workbook/builders';
import { CrashScreen } from './widgets/CrashScreen';
import './styles/app.css';

// Reachable from the console and from the window's automation; it offers nothing that the
// bridge itself does not.
Object.defineProperty(window, 'quarrowDesktopApi', { value: desktopApi });
// The workbook builders only turn records into bytes.
Object.defineProperty(window, 'quarrowWorkbooks', { value: workbookBuilders });

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <CrashScreen toolName="Zelvik Quarrow">
        <App api={desktopApi} />
      </CrashScreen>
    </StrictMode>,
  );
}
