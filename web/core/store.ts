import { useSyncExternalStore } from "react";

export type Store<T> = {
  get_state(): T;
  set_state(next: T | ((prev: T) => T)): void;
  subscribe(listener: () => void): () => void;
  useStore(): T;
};

/**
 * One observable value for the whole page. States are immutable: a change builds a
 * new value, so identity (Object.is, NaN equal to itself) tells whether anything
 * changed and listeners are only woken for real changes.
 */
export function create_store<T>(initial: T): Store<T> {
  let state = initial;
  // A Set keeps subscription order and lets one listener be removed in O(1).
  // Wrapping each listener in its own record lets the same function subscribe twice.
  const listeners = new Set<{ fn: () => void }>();

  const get_state = () => state;

  const set_state = (next: T | ((prev: T) => T)) => {
    const value = typeof next === "function" ? (next as (prev: T) => T)(state) : next;
    if (Object.is(value, state)) return;
    state = value;
    // Copy first: a listener that unsubscribes (or subscribes) must not disturb this round.
    for (const entry of [...listeners]) entry.fn();
  };

  const subscribe = (fn: () => void) => {
    const entry = { fn };
    listeners.add(entry);
    return () => {
      listeners.delete(entry);
    };
  };

  const useStore = () => useSyncExternalStore(subscribe, get_state, get_state);

  return { get_state, set_state, subscribe, useStore };
}
