#!/bin/sh
# `tivore-bench search` prints the run's log and fails when the search was incomplete:
# a message larger than the search reads is named in its output, and only a whole
# search exits 0.
set -u
bench="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
falhar() {
    echo "FAIL: $1"
    echo "$saida"
    exit 1
}

# One message of 9 MiB (more than a read block), then a small one: with a limit of 1 MiB the
# first is skipped.
{
    printf 'From - Mon Jan  1 09:00:00 2024\nFrom: a@example.org\nSubject: big\n\n'
    yes 'zebra line of the large message, long enough to be counted in megabytes' | head -c 9437184
    printf '\nFrom - Tue Jan  2 09:00:00 2024\nFrom: b@example.org\nSubject: small\n\nzebra\n\n'
} >"$dir/Inbox"

saida=$("$bench" search "$dir/Inbox" --body zebra --message-limit-mb 1 2>&1)
rc=$?
[ "$rc" -eq 1 ] || falhar "an incomplete search exited $rc"
echo "$saida" | grep -q "^log: .*is larger than the search reads (1 MB); it was skipped" ||
    falhar "the skipped message is not in the output"
echo "$saida" | grep -q "^log: .*The search is incomplete: 1 message" || falhar "the end of the log is missing"
echo "$saida" | grep -q "^found=1 " || falhar "the small message was not found"
echo "$saida" | grep -q "^not_searched=1 complete=no$" || falhar "the summary does not say incomplete"

# The same file read whole: exit 0, nothing skipped.
saida=$("$bench" search "$dir/Inbox" --body zebra 2>&1)
rc=$?
[ "$rc" -eq 0 ] || falhar "a whole search exited $rc"
echo "$saida" | grep -q "^found=2 " || falhar "a whole search did not find both"
echo "$saida" | grep -q "^not_searched=0 complete=yes$" || falhar "a whole search is not said complete"
if echo "$saida" | grep -q "skipped"; then falhar "a whole search said it skipped"; fi

# A target that does not exist is refused, never a search that found nothing.
saida=$("$bench" search "$dir/missing" --body zebra 2>&1)
rc=$?
[ "$rc" -eq 2 ] || falhar "a missing target exited $rc"
echo "ok"
