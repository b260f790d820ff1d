// The signed-in user's conversations, shared by the chat page, the drawer and the
// history menu. Kept small: the frame imports it to load the list on sign-in.
import { api_request, api_send, encode_path_segment, unwrap_result, type Paged } from "@/core/api";
import { create_store } from "@/core/store";
import type { SessionRecord } from "./types";

export interface PendingPrompt {
  session_id: string;
  content: string;
  skill_codes: string[];
  reference_asset_ids: string[];
  platform: string;
}

export interface ChatSessionState {
  items: SessionRecord[];
  status: "idle" | "loading" | "ready" | "error";
  active_session_id: string | null;
  pending_prompt: PendingPrompt | null;
}

const INITIAL: ChatSessionState = { items: [], status: "idle", active_session_id: null, pending_prompt: null };

export const chat_session_store = create_store<ChatSessionState>(INITIAL);

// Bumped by reset, so a list that was asked for by the previous user never lands.
let generation = 0;

/** Loads the list unless it is loaded or loading; raises the failure. */
export async function load_sessions(): Promise<void> {
  const { status } = chat_session_store.get_state();
  if (status === "ready" || status === "loading") return;
  const mine = generation;
  chat_session_store.set_state((prev) => ({ ...prev, status: "loading" }));
  try {
    const page = await api_request<Paged<SessionRecord>>("/sessions", { query: { page: 1, page_size: 100 } });
    if (mine !== generation) return;
    chat_session_store.set_state((prev) => ({ ...prev, items: page.items ?? [], status: "ready" }));
  } catch (error) {
    if (mine === generation) chat_session_store.set_state((prev) => ({ ...prev, status: "error" }));
    throw error;
  }
}

/** Creates a session and makes it the active one; a refusal shows its notice and raises. */
export async function create_session(title: string): Promise<SessionRecord> {
  const record = unwrap_result(await api_send<SessionRecord>("/sessions", { method: "POST", body: { title } }));
  chat_session_store.set_state((prev) => ({
    ...prev,
    items: [record, ...prev.items.filter((item) => item.id !== record.id)],
    status: "ready",
    active_session_id: record.id,
  }));
  return record;
}

export async function delete_session(session_id: string): Promise<void> {
  unwrap_result(await api_send(`/sessions/${encode_path_segment(session_id)}`, { method: "DELETE" }));
  chat_session_store.set_state((prev) => ({
    ...prev,
    items: prev.items.filter((item) => item.id !== session_id),
    active_session_id: prev.active_session_id === session_id ? null : prev.active_session_id,
    pending_prompt: prev.pending_prompt?.session_id === session_id ? null : prev.pending_prompt,
  }));
}

/** Back to the start, so the next sign-in loads that user's own list. */
export function reset_sessions(): void {
  generation += 1;
  chat_session_store.set_state(INITIAL);
}

export function set_active_session(session_id: string | null): void {
  chat_session_store.set_state((prev) =>
    prev.active_session_id === session_id ? prev : { ...prev, active_session_id: session_id },
  );
}

export function set_pending_prompt(prompt: PendingPrompt | null): void {
  chat_session_store.set_state((prev) => ({ ...prev, pending_prompt: prompt }));
}

export function peek_pending_prompt(session_id: string): PendingPrompt | null {
  const prompt = chat_session_store.get_state().pending_prompt;
  return prompt !== null && prompt.session_id === session_id ? prompt : null;
}

export function take_pending_prompt(session_id: string): PendingPrompt | null {
  const prompt = peek_pending_prompt(session_id);
  if (prompt !== null) chat_session_store.set_state((prev) => ({ ...prev, pending_prompt: null }));
  return prompt;
}

/** The first 128 code points of the trimmed text: a surrogate pair is never split. */
export function session_title(text: string): string {
  return Array.from(text.trim()).slice(0, 128).join("");
}

/** The chat page's route for a session; the id is one encoded path segment. */
export function chat_path(session_id: string): string {
  return `/chat/${encode_path_segment(session_id)}`;
}
