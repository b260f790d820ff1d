import type { LegalDocument } from "@/session/legal_document_page";

export const LEGAL_DOCUMENTS = [
  { code: "user_agreement", name: "用户协议" },
  { code: "privacy_policy", name: "隐私政策" },
] as const;

export type LegalCode = (typeof LEGAL_DOCUMENTS)[number]["code"];

/** Unsaved edits of the selected document; a field left alone follows the stored text. */
export type LegalDraft = { title?: string; content?: string };

export type SaveState = {
  can_write: boolean;
  saving: boolean;
  stored: Pick<LegalDocument, "title" | "content">;
  draft: LegalDraft;
};

export function draft_values(stored: Pick<LegalDocument, "title" | "content">, draft: LegalDraft) {
  return { title: draft.title ?? stored.title, content: draft.content ?? stored.content };
}

/** Saving needs the right, no save under way, both fields filled and something changed. */
export function can_save({ can_write, saving, stored, draft }: SaveState): boolean {
  if (!can_write || saving) return false;
  const { title, content } = draft_values(stored, draft);
  if (title.trim() === "" || content.trim() === "") return false;
  return title !== stored.title || content !== stored.content;
}

/** The documents in their fixed order, with a saved one put in place of the stored one. */
export function replace_document(list: readonly LegalDocument[], saved: LegalDocument): LegalDocument[] {
  const merged = new Map(list.map((doc) => [doc.code, doc]));
  merged.set(saved.code, saved);
  const known: string[] = LEGAL_DOCUMENTS.map((d) => d.code);
  return [...merged.values()].sort((a, b) => rank(known, a.code) - rank(known, b.code));
}

function rank(known: string[], code: string): number {
  const i = known.indexOf(code);
  return i === -1 ? known.length : i;
}
