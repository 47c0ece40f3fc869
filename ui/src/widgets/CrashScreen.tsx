import { Component, type ErrorInfo, type ReactNode } from 'react';

export interface CrashScreenProps {
  toolName: string;
  children?: ReactNode;
  /** Reloads the tool; the page reloads itself when none is given. */
  onReload?: () => void;
  /** A way out that shows the page again, such as going back to the start. */
  secondaryAction?: { label: string; action: () => void };
}

type CopyStatus = 'idle' | 'copied' | 'failed';

interface CrashState {
  failed: boolean;
  error: unknown;
  componentStack: string;
  copy: CopyStatus;
}

const CLEAR: CrashState = { failed: false, error: undefined, componentStack: '', copy: 'idle' };

/** The text a user can hand to support: which tool, what failed, and where. */
export function diagnosticText(toolName: string, error: unknown, componentStack: string): string {
  const isError = error instanceof Error;
  const name = isError && error.name !== '' ? error.name : 'Error';
  const message = isError ? error.message : String(error);
  const stack = isError && typeof error.stack === 'string' && error.stack !== '' ? error.stack : '(not available)';
  const components = componentStack.trim();
  return [
    'Zelvik Tools error details',
    `Tool: ${toolName}`,
    `Error name: ${name}`,
    `Message: ${message === '' ? '(no message)' : message}`,
    '',
    'Script stack trace:',
    stack,
    '',
    'Component stack:',
    components === '' ? '(not available)' : components,
  ].join('\n');
}

/**
 * Copies through the clipboard when the page has it; otherwise through a hidden text area and
 * the document's copy command.
 */
export async function copyText(text: string): Promise<void> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') {
    await clipboard.writeText(text);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.readOnly = true;
  area.setAttribute('aria-hidden', 'true');
  area.style.position = 'fixed';
  area.style.top = '-1000px';
  area.style.opacity = '0';
  const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  document.body.appendChild(area);
  try {
    area.focus();
    area.select();
    if (!document.execCommand('copy')) throw new Error('The browser did not copy the diagnostic text.');
  } finally {
    area.remove();
    before?.focus();
  }
}

// Its own styles, so that the screen reads well even when the page's style sheet is what broke.
// The page's tokens are taken when present.
const CRASH_STYLES = `
.zelvik-crash {
  min-height: 100vh; box-sizing: border-box; display: grid; place-items: center; padding: 24px;
  background: var(--paper, #f5f2ea); color: var(--ink, #17212b);
  font-family: 'Source Sans 3', 'Segoe UI', system-ui, sans-serif;
}
.zelvik-crash *, .zelvik-crash *::before, .zelvik-crash *::after { box-sizing: border-box; }
.zelvik-crash__panel {
  width: 100%; max-width: 680px; padding: 34px 36px; border-radius: 18px;
  border: 1px solid var(--line-strong, #c9c4b8); background: var(--surface, #fffdf8);
  box-shadow: 0 10px 28px rgba(15, 27, 45, 0.12);
}
.zelvik-crash__eyebrow {
  margin: 0; font-family: 'IBM Plex Mono', ui-monospace, Consolas, monospace; font-size: 11px;
  letter-spacing: 0.12em; text-transform: uppercase; color: var(--signal-deep, #1d7f78);
}
.zelvik-crash__title {
  margin: 8px 0 14px; font-family: 'Source Serif 4', Georgia, serif; font-weight: 800;
  font-size: 32px; line-height: 1.1; letter-spacing: -0.03em;
}
.zelvik-crash__lead, .zelvik-crash__work-note { margin: 0 0 12px; line-height: 1.55; }
.zelvik-crash__work-note { color: var(--muted, #5e6871); }
.zelvik-crash__actions { display: flex; flex-wrap: wrap; gap: 10px; margin: 22px 0; }
.zelvik-crash__button {
  padding: 9px 20px; border-radius: 999px; border: 1px solid var(--line-strong, #c9c4b8);
  background: transparent; color: inherit; font: inherit; font-weight: 600; cursor: pointer;
}
.zelvik-crash__button--primary { background: var(--ink, #17212b); border-color: var(--ink, #17212b); color: var(--paper, #f5f2ea); }
.zelvik-crash__button:focus-visible, .zelvik-crash__details-summary:focus-visible {
  outline: 2px solid var(--signal-deep, #1d7f78); outline-offset: 2px;
}
.zelvik-crash__details { border-top: 1px solid var(--line-strong, #c9c4b8); padding-top: 14px; }
.zelvik-crash__details-summary { cursor: pointer; font-weight: 600; }
.zelvik-crash__diagnostic {
  display: block; width: 100%; min-height: 120px; max-height: 240px; overflow: auto; margin: 12px 0 0; padding: 12px;
  border: 1px solid var(--line-strong, #c9c4b8); border-radius: 8px; background: #fff; color: inherit;
  font-family: 'IBM Plex Mono', ui-monospace, Consolas, monospace; font-size: 12px; white-space: pre; resize: vertical;
  user-select: text;
}
.zelvik-crash__copy-row { display: flex; flex-wrap: wrap; align-items: center; gap: 12px; margin-top: 12px; }
.zelvik-crash__copy-status { margin: 0; color: var(--muted, #5e6871); }
@media (max-width: 520px) {
  .zelvik-crash__actions, .zelvik-crash__copy-row { flex-direction: column; align-items: stretch; }
  .zelvik-crash__button { width: 100%; }
}
`;

/** Replaces the page when rendering anything inside it fails. */
export class CrashScreen extends Component<CrashScreenProps, CrashState> {
  state: CrashState = CLEAR;

  static getDerivedStateFromError(error: unknown): Partial<CrashState> {
    return { failed: true, error, copy: 'idle' };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`[${this.props.toolName}] application render failed`, error);
    this.setState({ componentStack: info.componentStack ?? '' });
  }

  private reload = () => {
    if (this.props.onReload) this.props.onReload();
    else window.location.reload();
  };

  private secondary = () => {
    this.props.secondaryAction?.action();
    this.setState(CLEAR);
  };

  private copy = async () => {
    const text = diagnosticText(this.props.toolName, this.state.error, this.state.componentStack);
    try {
      await copyText(text);
      this.setState({ copy: 'copied' });
    } catch {
      this.setState({ copy: 'failed' });
    }
  };

  render() {
    if (!this.state.failed) return this.props.children;
    const { toolName, secondaryAction } = this.props;
    const text = diagnosticText(toolName, this.state.error, this.state.componentStack);
    return (
      <div className="zelvik-crash">
        <style>{CRASH_STYLES}</style>
        <main className="zelvik-crash__panel" role="alert">
          <p className="zelvik-crash__eyebrow">Zelvik Tools</p>
          <h1 className="zelvik-crash__title">Something went wrong</h1>
          <p className="zelvik-crash__lead">
            This screen stopped unexpectedly, so Zelvik Tools did not continue with a partial display.
          </p>
          <p className="zelvik-crash__work-note">
            Saved data on disk remains available. Work that had not yet been saved may need to be entered again after
            reloading.
          </p>
          <div className="zelvik-crash__actions">
            <button type="button" className="zelvik-crash__button zelvik-crash__button--primary" onClick={this.reload}>
              Reload Zelvik Tools
            </button>
            {secondaryAction ? (
              <button type="button" className="zelvik-crash__button" onClick={this.secondary}>
                {secondaryAction.label}
              </button>
            ) : null}
          </div>
          <details className="zelvik-crash__details">
            <summary className="zelvik-crash__details-summary">Technical details</summary>
            <textarea className="zelvik-crash__diagnostic" aria-label="Error details" readOnly value={text} />
            <div className="zelvik-crash__copy-row">
              <button type="button" className="zelvik-crash__button" onClick={this.copy}>
                Copy error details
              </button>
              <p className="zelvik-crash__copy-status" role="status">
                {this.state.copy === 'copied'
                  ? 'Error details copied.'
                  : this.state.copy === 'failed'
                    ? 'Copy failed. Select the details above and copy them manually.'
                    : ''}
              </p>
            </div>
          </details>
        </main>
      </div>
    );
  }
}
