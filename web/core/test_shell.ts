// A scriptable stand-in for the shell's bridge transport, for unit tests.
import { vi } from "vitest";

export type FakeShell = {
  invoke: ReturnType<typeof vi.fn>;
  calls: (cmd: string) => Record<string, unknown>[];
  emit: (event: string, payload: unknown) => void;
  registered: () => number;
};

type Handler = (args: Record<string, unknown>) => unknown;

/** Installs window.__ORVANE_SHELL__/__ORVANE_IPC__ answering from `handlers` (a thrown value rejects). */
export function install_fake_shell(handlers: Record<string, Handler> = {}): FakeShell {
  const callbacks = new Map<number, (value: unknown) => void>();
  const subscriptions = new Map<number, { event: string; handler: number }>();
  let next_callback = 1;
  let next_subscription = 100;
  const builtin: Record<string, Handler> = {
    "log|write": () => null,
    "event|listen": (args) => {
      const id = next_subscription++;
      subscriptions.set(id, { event: args.event as string, handler: args.handler as number });
      return id;
    },
    "event|unlisten": (args) => {
      subscriptions.delete(args.eventId as number);
      return null;
    },
  };
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    const handler = handlers[cmd] ?? builtin[cmd];
    if (!handler) throw `不支持的操作：${cmd}`;
    return handler(args);
  });
  window.__ORVANE_SHELL__ = true;
  window.__ORVANE_IPC__ = {
    invoke,
    register_callback: (fn) => {
      const id = next_callback++;
      callbacks.set(id, fn);
      return id;
    },
    unregister_callback: (id) => {
      callbacks.delete(id);
    },
  };
  return {
    invoke,
    calls: (cmd) => invoke.mock.calls.filter((c) => c[0] === cmd).map((c) => (c[1] ?? {}) as Record<string, unknown>),
    emit: (event, payload) => {
      for (const [id, sub] of subscriptions) {
        if (sub.event === event) callbacks.get(sub.handler)?.({ event, id, payload });
      }
    },
    registered: () => callbacks.size,
  };
}

export function remove_fake_shell(): void {
  delete window.__ORVANE_SHELL__;
  delete window.__ORVANE_IPC__;
}
