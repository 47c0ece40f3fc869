import { useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { formatMoneyField, parseMoney, plainMoney } from '../lib/money';

export interface MoneyInputProps {
  name: string;
  /** The text the owner holds. */
  value: string;
  /** Receives every keystroke raw, then the cleaned amount when the field is left. */
  onValue: (text: string) => void;
  required?: boolean;
  disabled?: boolean;
  inputMode?: 'decimal' | 'numeric' | 'text';
  id?: string;
  'aria-label'?: string;
  'aria-invalid'?: boolean;
  'aria-describedby'?: string;
}

/**
 * An amount field: at rest it shows "R 1,234.50"; while focused, the plain amount with every
 * digit typed. Its keystrokes go to the owner only, never through the enclosing form's change
 * handler, so that the form sees amounts only once they are committed through `onValue`.
 */
export function MoneyInput({ name, value, onValue, required, disabled, inputMode = 'decimal', ...rest }: MoneyInputProps) {
  const [focused, setFocused] = useState(false);
  const [editing, setEditing] = useState('');

  const parsed = parseMoney(value);
  const shown = focused ? editing : parsed.kind === 'value' ? formatMoneyField(parsed.text) : value;

  const focus = () => {
    setEditing(parsed.kind === 'value' ? plainMoney(parsed.text) : value);
    setFocused(true);
  };

  const change = (event: ChangeEvent<HTMLInputElement>) => {
    event.stopPropagation();
    setEditing(event.target.value);
    onValue(event.target.value);
  };

  const commit = () => {
    const typed = parseMoney(editing);
    if (typed.kind === 'value') {
      onValue(typed.text);
      setEditing(typed.text);
    } else {
      onValue(editing.trim());
    }
    setFocused(false);
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    // Enter commits the amount and leaves the field; it does not submit the form.
    event.preventDefault();
    event.currentTarget.blur();
  };

  return (
    <input
      {...rest}
      type="text"
      name={name}
      value={shown}
      required={required}
      disabled={disabled}
      inputMode={inputMode}
      autoComplete="off"
      onFocus={focus}
      onChange={change}
      onBlur={commit}
      onKeyDown={keyDown}
    />
  );
}
