import { InkSpot } from '../../widgets/InkSpot';
import { useWelcome } from './useWelcome';

export function WelcomeScreen() {
  const welcome = useWelcome();
  return (
    <section className="welcome" aria-labelledby="welcome-heading">
      <InkSpot kind="chevron" />
      <p className="stage-eyebrow">Zelvik Tools · Quarrow</p>
      <h2 id="welcome-heading" tabIndex={-1}>
        Start with the engagement
      </h2>
      <p className="welcome-lead">
        The entity, its period, the year end, the preparer and the materiality are entered once on the engagement. Every
        account you go on to test inherits them, so a client fact is never typed twice — and the specific materiality
        that divides into each sampling interval always traces back to one figure.
      </p>
      <div className="button-cluster">
        <button type="button" className="button primary" disabled={welcome.waiting} onClick={welcome.createNew}>
          Create a new engagement
        </button>
        <button
          type="button"
          className="button"
          disabled={welcome.waiting || !welcome.available}
          onClick={() => void welcome.openExisting()}
        >
          Open an existing engagement
        </button>
      </div>
      <p className="welcome-footnote">
        Local files · deterministic rules · immutable runs. The Quarrow records selection evidence and makes no audit
        conclusion.
      </p>
    </section>
  );
}
