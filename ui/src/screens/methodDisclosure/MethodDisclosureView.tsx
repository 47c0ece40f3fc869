import type { MethodDisclosure } from '../../api/records';

/** The class the shell's root carries while the disclosure is open, so that printing shows it alone. */
export const PRINTING_DISCLOSURE_CLASS = 'app-shell--printing-disclosure';

export interface MethodDisclosureViewProps {
  disclosure: MethodDisclosure;
  onClose: () => void;
}

/**
 * The printable account of how this build samples: its versions, the default factor table and
 * the full text of the two modules that do the arithmetic, each with its digest. The sources are
 * shown exactly as sent, line ends included, so that what is read is what was hashed.
 */
export function MethodDisclosureView({ disclosure, onClose }: MethodDisclosureViewProps) {
  const policy = disclosure.riskFactorPolicy;
  const facts: [string, string][] = [
    ['App version', disclosure.crateVersion],
    ['Selection algorithm', disclosure.selectionAlgorithmVersion],
    ['Sample-run schema', disclosure.sampleRunSchemaVersion],
    [
      'Risk factor table',
      `High ${policy.high} · Medium ${policy.medium} · Low ${policy.low} · None 0 (by method) · policy ${policy.policyVersion}`,
    ],
  ];
  return (
    <section className="method-disclosure" aria-label="Method disclosure">
      <div className="method-disclosure-actions">
        <div>
          <p className="stage-eyebrow">Printable method disclosure</p>
          <h2>How the sampling works — the code this build runs</h2>
        </div>
        <div className="method-disclosure-buttons">
          <button type="button" className="button" onClick={() => window.print()}>
            Print
          </button>
          <button type="button" className="button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
      <p className="method-disclosure-disclaimer">{disclosure.disclaimer}</p>
      <dl className="method-disclosure-facts">
        {facts.map(([label, value]) => (
          <div className="metric" key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <h3>MUS planning source — mus</h3>
      <p>
        <small>SHA-256 {disclosure.musSourceSha256}</small>
      </p>
      <pre className="method-disclosure-source">{disclosure.musSource}</pre>
      <h3>Selection source — sampling</h3>
      <p>
        <small>SHA-256 {disclosure.samplingSourceSha256}</small>
      </p>
      <pre className="method-disclosure-source">{disclosure.samplingSource}</pre>
    </section>
  );
}
