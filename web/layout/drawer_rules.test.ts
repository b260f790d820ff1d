import { describe, expect, it } from "vitest";
import { route_change_closes_drawer } from "./drawer_rules";

describe("route_change_closes_drawer", () => {
  it.each([
    ["/dashboard", "/", false],
    ["/", "/dashboard", false],
    ["/dashboard", "/dashboard", false],
    ["/dashboard", "/content", true],
    ["/", "/content", true],
    ["/content", "/dashboard", true],
  ])("%s -> %s closes: %s", (from, to, closes) => {
    expect(route_change_closes_drawer(from, to)).toBe(closes);
  });
});
