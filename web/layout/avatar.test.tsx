import { describe, expect, it } from "vitest";
import { fireEvent, render } from "@testing-library/react";
import { api_origin } from "@/core/api";
import { UserAvatar, avatar_initial } from "./avatar";

const profile = (over: object) => ({ phone: "13800000001", nickname: "alice", avatar_url: null, roles: [], ...over });

describe("UserAvatar", () => {
  it.each([["alice", "A"], ["演示", "演"], ["", "?"], ["😀x", "😀"]])("initial of %j is %j", (name, initial) => {
    expect(avatar_initial(name)).toBe(initial);
  });

  it("falls back to the initial when the image fails, and tries again for a new address", () => {
    const { container, rerender } = render(<UserAvatar profile={profile({ avatar_url: "avatars/1.png" })} />);
    const img = container.querySelector("img")!;
    expect(img.getAttribute("src")).toBe(`${api_origin}/avatars/1.png`);
    fireEvent.error(img);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe("A");

    rerender(<UserAvatar profile={profile({ avatar_url: "avatars/2.png" })} />);
    expect(container.querySelector("img")!.getAttribute("src")).toBe(`${api_origin}/avatars/2.png`);
  });

  it("shows the phone's first character without a nickname or avatar", () => {
    const { container } = render(<UserAvatar profile={profile({ nickname: null })} />);
    expect(container.textContent).toBe("1");
  });
});
