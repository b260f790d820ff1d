// Mainland China mobile numbers: "1", then 3-9, then nine more digits.
export const PHONE_PATTERN = /^1[3-9]\d{9}$/;
export const PHONE_LENGTH = 11;
export const CODE_LENGTH = 6;
export const DEFAULT_RESEND_SECONDS = 60;
export const COUNTDOWN_REFRESH_MS = 250;
export const AGREEMENT_SHAKE_MS = 500;

/** Keeps the digits of a typed value and cuts it to `max` characters. */
export function digits_only(value: string, max: number): string {
  return value.replace(/\D+/g, "").slice(0, max);
}

export function is_valid_phone(phone: string): boolean {
  return PHONE_PATTERN.test(phone);
}

export function is_valid_code(code: string): boolean {
  return code.length === CODE_LENGTH && /^\d+$/.test(code);
}
