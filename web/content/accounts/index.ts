// Platform accounts: the page-wide store other features offer accounts from, and
// the sidebar group that lists them.
export {
  platform_account_store, load_platform_accounts, reload_platform_accounts, check_platform_account_health,
  reset_platform_accounts, use_platform_accounts,
  type PlatformAccountState, type PlatformAccountStatus, type UsePlatformAccounts,
} from "./platform_account_store";
export { AccountsGroup } from "./account_list";
export { HEALTH_LABELS } from "./types";
export type { AccountHealth, PlatformAccount, PlatformOption } from "./types";
