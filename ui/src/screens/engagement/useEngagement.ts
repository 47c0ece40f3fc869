// The engagement screen's drafts (the details, section and new-section forms, and what they
// refuse) and its actions, each one user action through the session.
import { useCallback, useState } from 'react';
import type { AuditProject, EngagementAccount } from '../../api/records';
import { refreshSectionFacts } from '../../session/engagementFacts';
import { openExistingEngagement } from '../../session/flows';
import { CODES_CANCELLED, READING_CODES, joinNotices } from '../../session/texts';
import { useSession, useSessionState } from '../../session/SessionProvider';
import {
  addedNotice,
  buildDetails,
  codesReadNotice,
  DETAILS_NOT_SAVED,
  detailsFormOf,
  editedSection,
  engagementIdOf,
  newSection,
  openingStage,
  refuseDetails,
  refuseSection,
  removalNotSaved,
  reopenedNotice,
  sectionEditNotSaved,
  sectionFormOf,
  sectionNotSaved,
  sectionHolding,
  sectionIdTaken,
  updatedNotice,
  type DetailsForm,
  type FieldErrors,
  type SectionForm,
} from './rules';

export const OPENING_SECTION = 'Opening the section…';
export const SAVING_ENGAGEMENT = 'Saving the engagement…';
const NO_ERRORS: FieldErrors = {};

export interface NewSectionForm {
  accountName: string;
  auditObjective: string;
}

/** What a submit handler hands back: the field to focus, when one was refused. */
export type Refusal = string | null;

function firstRefused(errors: FieldErrors): Refusal {
  const names = Object.keys(errors);
  return names.length > 0 ? names[0] : null;
}

export function useEngagement() {
  const session = useSession();
  const engagement = useSessionState((state) => state.engagement);
  const busy = useSessionState((state) => state.busy !== null);
  const available = session.api.available;

  // The details form is loaded again whenever the engagement's id or revision changes.
  const key = engagement === null ? '' : `${engagement.engagementId}#${engagement.revision}`;
  const [detailsKey, setDetailsKey] = useState(key);
  const [details, setDetails] = useState<DetailsForm>(() => detailsFormOf(engagement));
  const [detailErrors, setDetailErrors] = useState<FieldErrors>(NO_ERRORS);
  if (key !== detailsKey) {
    setDetailsKey(key);
    setDetails(detailsFormOf(engagement));
    setDetailErrors(NO_ERRORS);
  }

  const [editing, setEditing] = useState<string | null>(null);
  const [section, setSection] = useState<SectionForm | null>(null);
  const [sectionErrors, setSectionErrors] = useState<FieldErrors>(NO_ERRORS);
  const [adding, setAdding] = useState<NewSectionForm>({ accountName: '', auditObjective: '' });
  const [addErrors, setAddErrors] = useState<FieldErrors>(NO_ERRORS);

  const setDetail = useCallback((name: string, value: string) => {
    setDetails((form) => (name in form ? { ...form, [name]: value } : form));
    setDetailErrors((errors) => (name in errors ? omit(errors, name) : errors));
  }, []);

  const setSectionField = useCallback((name: string, value: string) => {
    setSection((form) => (form !== null && name in form ? { ...form, [name]: value } : form));
    setSectionErrors((errors) => (name in errors ? omit(errors, name) : errors));
  }, []);

  const setAddField = useCallback((name: string, value: string) => {
    setAdding((form) => (name in form ? { ...form, [name]: value } : form));
    setAddErrors(NO_ERRORS);
  }, []);

  const submitDetails = (): Refusal => {
    const errors = refuseDetails(details);
    setDetailErrors(errors);
    if (firstRefused(errors) !== null) return firstRefused(errors);
    const sent = buildDetails(details);
    // Each step says it is done only once the engagement's file holds it; a cancelled save dialog
    // leaves its own notice, and a failed save says what this window still holds.
    if (engagement === null) {
      void session.runAction(null, async () => {
        await session.savesSettled();
        const created = await session.api.createEngagement(engagementIdOf(details), sent);
        if (!(await session.adoptEngagement(created))) return;
        session.update({ notice: 'Engagement created. Add the accounts you intend to test.' });
      });
    } else {
      void session.runAction(null, async () => {
        const updated = await session.api.updateEngagementDetails(engagement, sent);
        if (!(await session.adoptEngagement(updated, DETAILS_NOT_SAVED))) return;
        const notice = updatedNotice(engagement, updated);
        session.update({ notice });
        // The section open in the workspace takes the revised figures at once, so that what it
        // shows and what it sends next agree with the notice.
        const refreshed = await refreshSectionFacts(session);
        if (refreshed !== null) session.update({ notice: joinNotices(notice, refreshed) });
      });
    }
    return null;
  };

  const submitNewSection = (): Refusal => {
    if (engagement === null) return null;
    const account = newSection(adding.accountName, adding.auditObjective);
    if (account === null) return null;
    const holder = sectionHolding(engagement, account.accountId);
    if (holder !== undefined) {
      setAddErrors({ accountName: sectionIdTaken(account.accountName, account.accountId, holder.accountName) });
      return 'accountName';
    }
    let kept = false;
    void session
      .runAction(null, async () => {
        const reply = await session.api.upsertEngagementAccount(engagement, account);
        kept = true;
        if (!(await session.adoptEngagement(reply, sectionNotSaved(account.accountName)))) return;
        session.update({ notice: addedNotice(account.accountName) });
      })
      .then(() => {
        // Emptied once this window keeps the section, saved or not, so that a refusal loses
        // nothing typed and a failed save is not answered by adding the section twice.
        if (kept) setAdding({ accountName: '', auditObjective: '' });
      });
    return null;
  };

  const startEdit = (account: EngagementAccount) => {
    setEditing(account.accountId);
    setSection(sectionFormOf(account));
    setSectionErrors(NO_ERRORS);
  };

  const closeEdit = () => {
    setEditing(null);
    setSection(null);
    setSectionErrors(NO_ERRORS);
  };

  /**
   * Resolves with the field to focus when one was refused, null once this window keeps the section
   * (its save may yet have failed, which the error panel says), or false when it was not kept.
   */
  const saveSection = async (): Promise<Refusal | false> => {
    if (engagement === null || editing === null || section === null) return false;
    const errors = refuseSection(section);
    setSectionErrors(errors);
    if (firstRefused(errors) !== null) return firstRefused(errors);
    const stored = engagement.accounts.find((account) => account.accountId === editing);
    if (stored === undefined) return false;
    const account = editedSection(stored, section);
    let kept = false;
    await session.runAction(null, async () => {
      const reply = await session.api.upsertEngagementAccount(engagement, account);
      kept = true;
      if (!(await session.adoptEngagement(reply, sectionEditNotSaved(account.accountName)))) return;
      const notice = addedNotice(account.accountName);
      session.update({ notice });
      const refreshed = await refreshSectionFacts(session);
      if (refreshed !== null) session.update({ notice: joinNotices(notice, refreshed) });
    });
    // The form closes once this window keeps the edit; a failed save has said so on the panel.
    if (!kept) return false;
    closeEdit();
    return null;
  };

  const importCodes = () =>
    session.runAction(READING_CODES, async () => {
      const read = await session.api.readAccountCodes();
      if (read === null) {
        session.update({ notice: CODES_CANCELLED });
        return;
      }
      setSection((form) => (form === null ? form : { ...form, codes: read.accountCodes }));
      session.update({ notice: codesReadNotice(read) });
    });

  const removeSection = (account: EngagementAccount) =>
    session.runAction(null, async () => {
      if (engagement === null) return;
      const reply = await session.api.removeEngagementAccount(engagement, account.accountId);
      await session.adoptEngagement(reply, removalNotSaved(account.accountName));
    });

  const openSection = (account: EngagementAccount) =>
    session.runAction(OPENING_SECTION, async () => {
      const held = session.getState().engagement;
      if (held === null) return;
      const stored = account.project;
      if (stored !== undefined) {
        const reopened = reopenedNotice(session.sectionAsHeld(account), stored);
        session.enterSection(account, stored);
        session.update({
          validationIssues: [],
          notice: reopened,
          stage: openingStage(stored),
        });
        // Figures revised while the section was closed reach its project before it is worked on.
        const refreshed = await refreshSectionFacts(session);
        if (refreshed !== null) session.update({ notice: joinNotices(reopened, refreshed) });
        return;
      }
      const facts = await session.api.resolveAccountFacts(held, account.accountId);
      const reply = await session.api.createProject({
        projectId: account.accountId,
        details: {
          glSourceDescription: 'Recorded general ledger supplied by management',
          accountOrCycle: account.accountName,
          auditObjective: account.auditObjective,
          completenessPopulationDescription: null,
        },
        engagement: facts,
        actor: held.details.preparer,
      });
      const project: AuditProject = await session.applyProjectResult(reply, `${account.accountName} opened.`, account.accountId);
      session.enterSection(account, project);
      session.update({ stage: 'project' });
    });

  const saveNow = () =>
    session.runAction(SAVING_ENGAGEMENT, async () => {
      await session.saveEngagement();
    });

  return {
    engagement,
    busy,
    available,
    details,
    detailErrors,
    setDetail,
    submitDetails,
    editing,
    section,
    sectionErrors,
    setSectionField,
    startEdit,
    closeEdit,
    saveSection,
    importCodes,
    removeSection,
    openSection,
    adding,
    addErrors,
    setAddField,
    submitNewSection,
    openExisting: () => openExistingEngagement(session),
    saveNow,
  };
}

function omit(errors: FieldErrors, name: string): FieldErrors {
  const rest = { ...errors };
  delete rest[name];
  return rest;
}
