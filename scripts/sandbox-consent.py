#!/usr/bin/python3
"""What a person at the browser does in the sandbox: press Authorise for the
demo company on the consent page at argv[1], follow the redirect to the code
page, and print the company ID and the code it shows, one a line (OAuth 2.0;
an OAuth 1.0a build's page works the same)."""
import html, re, sys, urllib.parse, urllib.request
consent_url = sys.argv[1].strip()
page = urllib.request.urlopen(consent_url).read().decode()
form = next(f for f in re.findall(r'<form[^>]*>.*?</form>', page, re.S) if 'Harbourview' in html.unescape(f))
fields = {html.unescape(n): html.unescape(v) for n, v in re.findall(r'name="([^"]+)" value="([^"]*)"', form)}
action = re.search(r'action="([^"]+)"', form).group(1)
method = re.search(r'method="([^"]+)"', form).group(1).lower()
target = urllib.parse.urljoin(consent_url, html.unescape(action))
data = urllib.parse.urlencode(fields)
if method == "post":
    code_page = urllib.request.urlopen(target, data.encode()).read().decode()
else:
    code_page = urllib.request.urlopen(target + "?" + data).read().decode()
field = lambda name: re.search(r'id="%s"[^>]*value="([^"]*)"' % name, code_page).group(1)
print(field("companyId"))
print(field("authorisationCode"))
