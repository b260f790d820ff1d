import { describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { create_store } from "./store";

describe("create_store", () => {
  it("notifies listeners in subscription order only when the value's identity changes", () => {
    const initial = { n: 1 };
    const store = create_store(initial);
    const calls: string[] = [];
    store.subscribe(() => calls.push("a"));
    store.subscribe(() => calls.push("b"));

    store.set_state(initial);
    store.set_state((prev) => prev);
    expect(calls).toEqual([]);

    store.set_state({ n: 1 }); // equal content, new object: a change
    expect(calls).toEqual(["a", "b"]);
    expect(store.get_state()).not.toBe(initial);
  });

  it("treats NaN as equal to itself and passes the current state to updaters", () => {
    const store = create_store(Number.NaN);
    const listener = vi.fn();
    store.subscribe(listener);
    store.set_state(Number.NaN);
    expect(listener).not.toHaveBeenCalled();
    store.set_state(2);
    store.set_state((n) => n * 3);
    expect(store.get_state()).toBe(6);
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it("stops calling a listener once unsubscribed, even during a notification round", () => {
    const store = create_store(0);
    const seen: number[] = [];
    const stop_b = store.subscribe(() => seen.push(store.get_state() * 10));
    const stop_a = store.subscribe(() => {
      seen.push(store.get_state());
      stop_b();
    });
    store.set_state(1);
    store.set_state(2);
    stop_a();
    store.set_state(3);
    expect(seen).toEqual([10, 1, 2]);
  });

  it("re-renders a bound view on change and shows the current state", () => {
    const store = create_store("eins");
    const View = () => createElement("span", null, store.useStore());
    render(createElement(View));
    expect(screen.getByText("eins")).toBeInTheDocument();
    act(() => store.set_state("zwei"));
    expect(screen.getByText("zwei")).toBeInTheDocument();
  });
});
