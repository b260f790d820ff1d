import type { DmPeer } from "./types";

/** A recipient typed into the message dialog: "@name" is a username, anything else an id. */
export function typed_recipient(text: string): DmPeer | null {
  const id = text.trim();
  if (!id) return null;
  const name = id.startsWith("@") ? id.slice(1) : id;
  return {
    user_id: id,
    username: id.startsWith("@") ? name : "",
    display_name: name,
    avatar_url: null,
    last_text: "尚未发送消息",
    last_direction: "outbound",
  };
}

/** Adds a typed recipient at the front, unless one with that id is already added. */
export function add_recipient(added: readonly DmPeer[], entry: DmPeer): DmPeer[] {
  if (added.some((a) => a.user_id === entry.user_id)) return [...added];
  return [entry, ...added];
}

/** Added entries first, then the loaded peers not among them. */
export function recipient_list(added: readonly DmPeer[], peers: readonly DmPeer[]): DmPeer[] {
  const ids = new Set(added.map((a) => a.user_id));
  return [...added, ...peers.filter((p) => !ids.has(p.user_id))];
}

/** After a load: the previous choice if it is still there, else the first peer, else none. */
export function keep_selection(previous: string | null, peers: readonly DmPeer[]): string | null {
  if (previous !== null && peers.some((p) => p.user_id === previous)) return previous;
  return peers[0]?.user_id ?? null;
}

/** After a send the typed entry gives way to the peer the platform resolved it to. */
export function drop_sent(added: readonly DmPeer[], selected: string, resolved: string): DmPeer[] {
  return added.filter((a) => a.user_id !== selected && a.user_id !== resolved);
}

/** The second line of an entry: "@username", or the id when there is no username. */
export function handle_of(peer: DmPeer): string {
  return peer.username ? `@${peer.username}` : peer.user_id;
}
