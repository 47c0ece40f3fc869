export interface BusyOverlayProps {
  label: string;
}

/** The pill in the window's corner while a long action runs: announced politely, never in the way. */
export function BusyOverlay({ label }: BusyOverlayProps) {
  return (
    <div className="zelvik-busy" role="status" aria-live="polite">
      <svg className="zelvik-busy-mark" viewBox="0 0 34 34" aria-hidden="true" focusable="false">
        <path className="zelvik-busy-chevron" d="M12 10l7 7-7 7" />
        <g className="zelvik-busy-orbit">
          <circle className="zelvik-busy-dot" cx="17" cy="4" r="2.6" />
        </g>
      </svg>
      <span>{label}</span>
    </div>
  );
}
