import { useEffect, useRef } from 'react';
import type { ReadQuestion, ReadQuestionOption } from '../../api/records';
import { ADJUST_READING, CHANGE_THE_LAYOUT } from './ledgerTexts';

export interface LedgerQuestionProps {
  question: ReadQuestion;
  /** The option buttons and "Describe the layout by hand" call the native side. */
  disabled: boolean;
  onAnswer(option: ReadQuestionOption): void;
  /**
   * Opens the hand-layout panel; absent when the question is asked of a layout described there,
   * which then says to change that layout.
   */
  onDescribe?: () => void;
  /** Opens the panel on this read as it stands, to correct it instead of answering. */
  onAdjust?: () => void;
  onCancel(): void;
  cancelLabel?: string;
}

/**
 * The one question the reader cannot settle by itself; a question without options leaves only a hand
 * description, or, asked of a layout described by hand, a change to that layout.
 */
export function LedgerQuestion({
  question,
  disabled,
  onAnswer,
  onDescribe,
  onAdjust,
  onCancel,
  cancelLabel = 'Cancel',
}: LedgerQuestionProps) {
  const prompt = useRef<HTMLParagraphElement>(null);
  const group = useRef<HTMLDivElement>(null);
  // Each new question takes the focus to its prompt, so it is read out first, and comes into
  // sight whole, its answers with it.
  useEffect(() => {
    prompt.current?.focus({ preventScroll: true });
    group.current?.scrollIntoView?.({ block: 'nearest' });
  }, [question]);

  return (
    <div ref={group} className="ledger-question" role="group" aria-label="One question about this ledger">
      <p className="stage-eyebrow">One question before importing</p>
      <p ref={prompt} tabIndex={-1}>
        {question.prompt}
      </p>
      <div className="ledger-actions">
        {question.options.length > 0 ? (
          <>
            {question.options.map((option) => (
              <button
                key={option.id}
                type="button"
                className="button"
                disabled={disabled}
                onClick={() => onAnswer(option)}
              >
                {option.label}
              </button>
            ))}
            {onAdjust !== undefined ? (
              <button type="button" className="button" disabled={disabled} onClick={onAdjust}>
                {ADJUST_READING}
              </button>
            ) : null}
          </>
        ) : onDescribe !== undefined ? (
          <button type="button" className="button" disabled={disabled} onClick={onDescribe}>
            Describe the layout by hand
          </button>
        ) : (
          <p className="notice">{CHANGE_THE_LAYOUT}</p>
        )}
        <button type="button" className="button" onClick={onCancel}>
          {cancelLabel}
        </button>
      </div>
    </div>
  );
}
