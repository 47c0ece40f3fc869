import { useId } from 'react';

export type InkSpotKind = 'chevron' | 'clipboard' | 'padlock';

// Line drawings with a slightly shaky, hand-drawn outline: the strokes are pushed about by a
// little fractal noise.
const DRAWINGS: Record<InkSpotKind, { ink: string; accent: string }> = {
  chevron: {
    ink: 'M22 18l16 14-16 14',
    accent: 'M47 32a3 3 0 1 0 6 0a3 3 0 1 0-6 0',
  },
  clipboard: {
    ink: 'M20 14h24v40H20zM27 10h10v8H27z',
    accent: 'M25 30l3 3 6-6M25 42l3 3 6-6',
  },
  padlock: {
    ink: 'M18 30h28v24H18zM24 30v-8a8 8 0 0 1 16 0v8',
    accent: 'M32 39v6',
  },
};

export interface InkSpotProps {
  kind: InkSpotKind;
}

export function InkSpot({ kind }: InkSpotProps) {
  const filter = `ink-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const drawing = DRAWINGS[kind];
  return (
    <svg className="ink-spot" viewBox="0 0 64 64" aria-hidden="true" focusable="false">
      <defs>
        <filter id={filter} x="-10%" y="-10%" width="120%" height="120%">
          <feTurbulence type="fractalNoise" baseFrequency="0.06" numOctaves="2" seed="3" />
          <feDisplacementMap in="SourceGraphic" scale="1.6" />
        </filter>
      </defs>
      <g filter={`url(#${filter})`} fill="none" strokeLinecap="round" strokeLinejoin="round" strokeWidth="2.2">
        <path d={drawing.ink} stroke="var(--doodle-ink)" />
        <path d={drawing.accent} stroke={kind === 'padlock' ? 'var(--doodle-green)' : 'var(--doodle-teal)'} />
      </g>
    </svg>
  );
}
