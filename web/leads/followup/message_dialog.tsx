import { ChevronDownIcon, RefreshCwIcon } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { cn } from "@/core/cn";
import { format_datetime } from "@/core/format";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/core/ui/dialog";
import { Input } from "@/core/ui/input";
import { Textarea } from "@/core/ui/textarea";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { load_messages, load_peers, send_message } from "./api";
import { add_recipient, drop_sent, handle_of, keep_selection, recipient_list, typed_recipient } from "./recipients";
import { MAX_TEXT } from "./sequence_form";
import type { DmBinding, DmMessage, DmPeer } from "./types";

export type MessageDialogProps = { binding: DmBinding | null; onClose: () => void };

function message_of(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** "私信触达": the account's recent conversations and a composer, read live from the platform. */
export function MessageDialog({ binding, onClose }: MessageDialogProps) {
  return (
    <Dialog open={binding !== null} onOpenChange={(open) => !open && onClose()}>
      {/* Keyed by the binding, so closing forgets everything the dialog held. */}
      {binding ? <MessageDialogBody key={binding.id} binding={binding} /> : null}
    </Dialog>
  );
}

function MessageDialogBody({ binding }: { binding: DmBinding }) {
  const [peers, set_peers] = useState<DmPeer[]>([]);
  const [peers_loading, set_peers_loading] = useState(true);
  const [peers_error, set_peers_error] = useState<string | null>(null);
  const [added, set_added] = useState<DmPeer[]>([]);
  const [selected, set_selected] = useState<string | null>(null);
  const [messages, set_messages] = useState<DmMessage[]>([]);
  const [messages_error, set_messages_error] = useState<string | null>(null);
  const [input, set_input] = useState("");
  const [text, set_text] = useState("");
  const [sending, set_sending] = useState(false);
  const [send_error, set_send_error] = useState<string | null>(null);
  const [list_open, set_list_open] = useState(true);
  const selected_ref = useRef<string | null>(null);
  const message_seq = useRef(0);

  const open_thread = useCallback(
    (user_id: string | null) => {
      selected_ref.current = user_id;
      set_selected(user_id);
      set_messages([]);
      set_messages_error(null);
      if (user_id === null) return;
      const mine = ++message_seq.current;
      load_messages(binding.id, user_id).then(
        (items) => {
          if (mine === message_seq.current) set_messages(items);
        },
        (error: unknown) => {
          if (mine === message_seq.current) set_messages_error(message_of(error, "私信内容加载失败，请稍后重试"));
        },
      );
    },
    [binding.id],
  );

  const refresh = useCallback(
    (prefer: string | null) => {
      set_peers_loading(true);
      set_peers_error(null);
      load_peers(binding.id).then(
        (items) => {
          set_peers(items);
          set_peers_loading(false);
          open_thread(keep_selection(prefer, items));
        },
        (error: unknown) => {
          set_peers_loading(false);
          set_peers_error(message_of(error, "收件人列表加载失败，请稍后重试"));
        },
      );
    },
    [binding.id, open_thread],
  );

  useEffect(() => {
    refresh(null);
  }, [refresh]);

  function choose(user_id: string) {
    set_send_error(null);
    open_thread(user_id);
  }

  function add_typed() {
    const entry = typed_recipient(input);
    if (!entry) return;
    set_added((prev) => add_recipient(prev, entry));
    open_thread(entry.user_id);
  }

  async function send() {
    if (selected === null) {
      set_send_error("请先选择收件人");
      return;
    }
    const body = text.trim();
    if (!body) {
      set_send_error("请填写消息正文");
      return;
    }
    set_sending(true);
    set_send_error(null);
    const result = await send_message(binding.id, selected, body);
    set_sending(false);
    if (!result.ok || !result.data) {
      set_send_error(result.message);
      return;
    }
    const resolved = result.data.recipient_id;
    set_text("");
    set_input("");
    notify.success("私信已发送");
    set_added((prev) => drop_sent(prev, selected, resolved));
    selected_ref.current = resolved;
    set_selected(resolved);
    refresh(resolved);
  }

  const entries = recipient_list(added, peers);
  const count = entries.length;
  return (
    <DialogContent className="flex h-[min(640px,90vh)] max-w-4xl flex-col">
      <DialogHeader>
        <DialogTitle className="truncate">私信触达 · {binding.account_name}</DialogTitle>
        <DialogDescription>实时读取该账号最近私信；发送只写审计，不关联线索、不计入内容效果。</DialogDescription>
      </DialogHeader>
      <div className="flex min-h-0 flex-1 gap-4">
        <section aria-label="收件人" className="flex w-64 shrink-0 flex-col gap-2 border-r border-line pr-3">
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-medium text-fg">收件人</h3>
            <Button
              variant="ghost"
              size="xs"
              aria-label="刷新收件人"
              onClick={() => refresh(selected_ref.current)}
              disabled={peers_loading}
            >
              <RefreshCwIcon className={cn(peers_loading && "animate-spin")} />
            </Button>
          </div>
          <Input
            aria-label="收件人 @用户名 或 ID"
            placeholder="@用户名 或 ID（回车加入并打开）"
            value={input}
            onChange={(e) => set_input(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.nativeEvent.isComposing) {
                e.preventDefault();
                add_typed();
              }
            }}
          />
          <button
            type="button"
            aria-expanded={list_open}
            onClick={() => set_list_open((o) => !o)}
            className="flex items-center gap-1 text-left text-xs text-fg-secondary hover:text-fg"
          >
            <ChevronDownIcon className={cn("size-3.5 shrink-0 transition-transform", !list_open && "-rotate-90")} />
            <span className="truncate">
              {binding.channel_name} · {binding.account_name}
              {count > 0 ? `（${count}）` : ""}
            </span>
          </button>
          {peers_error ? <InlineAlert variant="error" message={peers_error} /> : null}
          {list_open ? (
            <div className="min-h-0 flex-1 overflow-y-auto" data-slot="recipient-list">
              {count === 0 ? (
                peers_loading ? (
                  <SkeletonList rows={4} />
                ) : (
                  <p className="px-1 py-2 text-xs text-fg-muted">暂无最近私信；输入 @用户名 或 ID 回车可加入收件人。</p>
                )
              ) : (
                <ul className="flex flex-col gap-1">
                  {entries.map((p) => (
                    <li key={p.user_id}>
                      <button
                        type="button"
                        data-slot="recipient"
                        data-user-id={p.user_id}
                        aria-current={p.user_id === selected || undefined}
                        onClick={() => choose(p.user_id)}
                        className={cn(
                          "flex w-full min-w-0 items-start gap-2 rounded-sm px-2 py-1.5 text-left hover:bg-muted",
                          p.user_id === selected && "bg-brand-soft",
                        )}
                      >
                        {p.avatar_url ? (
                          <img src={p.avatar_url} alt="" className="size-8 shrink-0 rounded-full" />
                        ) : (
                          <span aria-hidden="true" className="size-8 shrink-0 rounded-full bg-muted" />
                        )}
                        <span className="flex min-w-0 flex-1 flex-col">
                          <span className="truncate text-sm text-fg" dir="auto">
                            {p.display_name}
                          </span>
                          <span className="truncate text-xs text-fg-muted">{handle_of(p)}</span>
                          <span className="truncate text-xs text-fg-secondary" dir="auto">
                            {p.last_direction === "outbound" ? "你：" : ""}
                            {p.last_text}
                          </span>
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          ) : null}
        </section>
        <section aria-label="会话" className="flex min-w-0 flex-1 flex-col gap-2">
          <div className="min-h-0 flex-1 overflow-y-auto rounded-sm border border-line p-3" data-slot="conversation">
            {messages_error ? (
              <InlineAlert variant="error" message={messages_error} />
            ) : messages.length === 0 ? (
              <p className="py-8 text-center text-sm text-fg-muted">暂无往来消息</p>
            ) : (
              <ul className="flex flex-col gap-2">
                {messages.map((m) => {
                  const mine = m.direction === "outbound";
                  return (
                    <li
                      key={m.event_id}
                      data-slot="message"
                      data-direction={mine ? "outbound" : "inbound"}
                      className={cn("flex max-w-[80%] flex-col gap-0.5", mine ? "self-end items-end" : "self-start")}
                    >
                      <span
                        dir="auto"
                        className={cn(
                          "whitespace-pre-wrap break-all rounded-md px-3 py-2 text-sm",
                          mine ? "bg-brand-solid text-fg" : "bg-muted text-fg",
                        )}
                      >
                        {m.text}
                      </span>
                      <span className="text-xs text-fg-muted">{format_datetime(m.created_at)}</span>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
          {send_error ? <InlineAlert variant="error" message={send_error} /> : null}
          <Textarea
            aria-label="私信内容"
            placeholder="输入私信内容（不超过 1000 字）"
            maxLength={MAX_TEXT}
            rows={3}
            value={text}
            onChange={(e) => set_text(e.target.value)}
          />
          <div className="flex justify-end">
            <Button onClick={() => void send()} disabled={sending || selected === null}>
              {sending ? "发送中…" : "发送"}
            </Button>
          </div>
        </section>
      </div>
    </DialogContent>
  );
}
