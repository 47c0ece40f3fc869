import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import {
  MONTH_NAMES,
  WEEKDAY_HEADS,
  daysInMonth,
  leadingBlanks,
  readDate,
  shiftMonth,
  today,
  writeDate,
} from '../lib/dates';

export interface DateInputProps {
  name: string;
  /** The text the owner holds; the field's typed text reaches the form's change handler. */
  value: string;
  required?: boolean;
  disabled?: boolean;
  id?: string;
  'aria-label'?: string;
  'aria-invalid'?: boolean;
  'aria-describedby'?: string;
}

const GAP = 6;
const MARGIN = 8;
// The pop-up's size before it has been measured.
const ASSUMED_HEIGHT = 320;
const ASSUMED_WIDTH = 280;

interface Placement {
  top: number;
  left: number;
}

/** Below the field, or above it when below would reach the window's bottom edge and above has room. */
export function placePopup(field: DOMRect, height: number, width: number, viewport: { width: number; height: number }): Placement {
  let top = field.bottom + GAP;
  const above = field.top - GAP - height;
  if (top + height > viewport.height - MARGIN && above >= MARGIN) top = above;
  const left = Math.max(MARGIN, Math.min(field.left, viewport.width - MARGIN - width));
  return { top, left };
}

/** Writes into a field as typing would, so that the form's change handler records it. */
function typeInto(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  setter?.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

function CalendarIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <rect x="1.5" y="3" width="13" height="11.5" rx="1.5" fill="none" stroke="currentColor" strokeWidth="1.3" />
      <path d="M1.5 6.5h13M5 1.5v3M11 1.5v3" fill="none" stroke="currentColor" strokeWidth="1.3" />
    </svg>
  );
}

export function DateInput({ name, value, required, disabled, ...rest }: DateInputProps) {
  const fieldRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const popupRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(() => {
    const now = today();
    return { year: now.year, month: now.month };
  });
  const [placement, setPlacement] = useState<Placement>({ top: 0, left: 0 });
  // What the field holds now, typed or chosen; the field itself belongs to the form.
  const [text, setText] = useState(value);

  // The field follows the owner's value when that changes.
  useEffect(() => {
    const input = inputRef.current;
    if (input && input.value !== value) input.value = value;
    setText(value);
  }, [value]);

  const place = () => {
    const field = fieldRef.current;
    if (!field) return;
    const popup = popupRef.current;
    const height = popup?.offsetHeight || ASSUMED_HEIGHT;
    const width = popup?.offsetWidth || ASSUMED_WIDTH;
    setPlacement(
      placePopup(field.getBoundingClientRect(), height, width, { width: window.innerWidth, height: window.innerHeight }),
    );
  };

  useLayoutEffect(() => {
    if (open) place();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const press = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (fieldRef.current?.contains(target) || popupRef.current?.contains(target))) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', press);
    window.addEventListener('resize', place);
    return () => {
      document.removeEventListener('mousedown', press);
      window.removeEventListener('resize', place);
    };
  }, [open]);

  const openCalendar = () => {
    const month = readDate(text) ?? today();
    setShown({ year: month.year, month: month.month });
    setOpen(true);
  };

  const choose = (text: string) => {
    const input = inputRef.current;
    setOpen(false);
    if (!input) return;
    typeInto(input, text);
    input.focus();
  };

  const fieldKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape' && open) {
      event.preventDefault();
      setOpen(false);
    }
  };

  const popupKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    setOpen(false);
    inputRef.current?.focus();
  };

  const selected = readDate(text);
  const now = today();
  const go = (delta: number) => setShown((month) => shiftMonth(month.year, month.month, delta));
  const blanks = leadingBlanks(shown.year, shown.month);
  const days = Array.from({ length: daysInMonth(shown.year, shown.month) }, (_, index) => index + 1);

  return (
    <div className="date-field" ref={fieldRef}>
      <input
        {...rest}
        ref={inputRef}
        type="text"
        name={name}
        defaultValue={value}
        required={required}
        disabled={disabled}
        placeholder="yyyy-mm-dd"
        inputMode="numeric"
        autoComplete="off"
        spellCheck={false}
        onKeyDown={fieldKeyDown}
        onChange={(event) => setText(event.target.value)}
      />
      <button
        type="button"
        className="date-field__toggle"
        aria-label={open ? 'Close calendar' : 'Open calendar'}
        aria-expanded={open}
        disabled={disabled}
        onClick={() => (open ? setOpen(false) : openCalendar())}
      >
        <CalendarIcon />
      </button>
      {open &&
        createPortal(
          <div
            ref={popupRef}
            className="date-field__popup"
            role="dialog"
            aria-label="Choose a date"
            style={{ top: placement.top, left: placement.left }}
            onKeyDown={popupKeyDown}
          >
            <div className="date-field__nav">
              <button type="button" aria-label="Previous year" onClick={() => go(-12)}>
                «
              </button>
              <button type="button" aria-label="Previous month" onClick={() => go(-1)}>
                ‹
              </button>
              <span aria-live="polite">
                {MONTH_NAMES[shown.month - 1]} {shown.year}
              </span>
              <button type="button" aria-label="Next month" onClick={() => go(1)}>
                ›
              </button>
              <button type="button" aria-label="Next year" onClick={() => go(12)}>
                »
              </button>
            </div>
            <div className="date-field__weekdays" aria-hidden="true">
              {WEEKDAY_HEADS.map((head) => (
                <span key={head}>{head}</span>
              ))}
            </div>
            <div className="date-field__grid">
              {Array.from({ length: blanks }, (_, index) => (
                <span key={`blank-${index}`} className="date-field__blank" />
              ))}
              {days.map((day) => {
                const date = { year: shown.year, month: shown.month, day };
                const isSelected =
                  selected !== null && selected.year === date.year && selected.month === date.month && selected.day === day;
                const isToday = now.year === date.year && now.month === date.month && now.day === day;
                const classes = ['date-field__day', isToday ? 'is-today' : '', isSelected ? 'is-selected' : '']
                  .filter(Boolean)
                  .join(' ');
                return (
                  <button
                    key={day}
                    type="button"
                    className={classes}
                    aria-current={isSelected ? 'date' : undefined}
                    onClick={() => choose(writeDate(date))}
                  >
                    {day}
                  </button>
                );
              })}
            </div>
            <div className="date-field__footer">
              <button type="button" onClick={() => choose(writeDate(today()))}>
                Today
              </button>
              <button type="button" onClick={() => choose('')}>
                Clear
              </button>
            </div>
          </div>,
          document.body,
        )}
    </div>
  );
}
