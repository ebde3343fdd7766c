"""Deterministic sample records for every entity type.

Each entity of each company draws from its own random stream (seed, realm,
entity), so changing the size of one entity leaves the others as they were,
and the order in which entities are first asked for does not matter.
Records are ordered dicts in the element order the service uses.
"""

import datetime
import random
import zlib

from . import attachments
from .render import Money, Ref

USD = Ref("USD", "United States Dollar")
START = datetime.date(2022, 1, 3)
SPAN_DAYS = 1090


class Theme:
    def __init__(self, **kw):
        self.__dict__.update(kw)


BAKERY = Theme(
    legal="Harbourview Bakery & Café LLC",
    street="1021 Water Street", city="Port Townsend", state="WA", postal="98368",
    lat="48.1152", long="-122.7560", phone="(360) 555-0142", email="hello@harbourview-bakery.example",
    web="https://harbourview-bakery.example", start="2019-03-01",
    businesses=['The "Early Bird" Café', "Smith, Jones & Partners", "Harbour Lights Hotel",
                "Saltwater Bistro", "Müller Bäckerei GmbH", "王记茶楼 (Wang's Tea House)",
                "Fort Worden Conference Center", "Pier 19 Coffee Co.", "Olympic Peninsula Weddings",
                "Quimper Mercantile", "Rose Theatre Café", "Jefferson Healthcare Cafeteria",
                "Discovery Bay Golf Club", "Key City Public House", "Sunrise Coffee", "Café Olé",
                "Crème de la Crème Catering", "Northwind Sailing School", "Chimacum Farm Stand",
                "Port Hadlock Inn", "Marrowstone Island Retreat", "Uptown Pub & Grill"],
    suppliers=["Bob's Mill Flour Co.", "Skagit Valley Dairy", "Cascade Packaging, Inc.",
                "Pacific Sugar & Spice", "Puget Sound Energy", "Olympic Propane", "Kitchen Fixers LLC",
                "Brûlerie Nord (Coffee Roasters)", "Evergreen Eggs", "Peninsula Insurance Group",
                "Waterfront Properties", "City of Port Townsend Utilities", "Chocolaterie Lévêque",
                "Northwest Fruit Growers", "Bank of the Pacific", "Ace Hardware", "Office Depot",
                "Quill & Ink Print Shop", "Sound Delivery Services", "Dépôt Européen Imports"],
    items=[("Sourdough loaf", 8.5, "Inventory"), ("Baguette", 3.75, "Inventory"),
           ("Croissant", 3.25, "Inventory"), ("Pain au chocolat", 3.95, "Inventory"),
           ("Crème brûlée tart", 6.5, "Inventory"), ("Cinnamon roll", 4.25, "Inventory"),
           ('Birthday cake, 8"', 45, "NonInventory"), ("Wedding cake – tiered", 650, "NonInventory"),
           ("Catering – per head", 18, "Service"), ("Coffee beans, 1 lb", 14.99, "Inventory"),
           ("Espresso", 3, "NonInventory"), ("Flat white", 4.5, "NonInventory"),
           ("Delivery", 15, "Service"), ("Baking class", 85, "Service"), ("Gift card", 25, "NonInventory"),
           ("Rye bread", 7.5, "Inventory"), ("Focaccia", 6, "Inventory"),
           ("Gluten-free muffin", 3.75, "Inventory"), ("Macarons (box of 12)", 24, "Inventory"),
           ("Käsekuchen slice", 5.25, "Inventory"), ("Bûche de Noël", 38, "NonInventory"),
           ("Pastry platter", 55, "NonInventory"), ("Kouign-amann", 4.75, "Inventory"),
           ("Hot chocolate", 4, "NonInventory"), ("Cake consultation", 60, "Service")],
    classes=["Retail", "Wholesale", "Catering", "Events", "Online orders", "Farmers' market",
             "Classes", "Café"],
    departments=["Water Street shop", "Uptown kiosk", "Central kitchen", "Farmers' market stall",
                 "Catering van", "Online"],
    prefix="HB",
)

GARDEN = Theme(
    legal="Larkspur Garden Supplies Ltd.",
    street="4 Meadow Lane", city="Sequim", state="WA", postal="98382",
    lat="48.0795", long="-123.1018", phone="(360) 555-0177", email="shop@larkspur-garden.example",
    web="https://larkspur-garden.example", start="2021-04-12",
    businesses=["Sequim Lavender Farm", "Dungeness Landscaping", "Olympic Game Farm",
                "Jamestown Community Garden", "Blue Hole Nursery", "Hôtel du Jardin",
                "Carlsborg Schoolyard Project", "Peninsula Arborists, Inc."],
    suppliers=["Terra Pots Wholesale", "Northwest Seed Co.", "Compost Kings", "Gärtnerei Vogel",
               "Clallam County PUD", "Irrigation Supply Ltd."],
    items=[("Terracotta pot 30 cm", 12.99, "Inventory"), ("Lavender 'Hidcote'", 7.5, "Inventory"),
           ("Compost, 40 L bag", 9.95, "Inventory"), ("Hose, 25 m", 34, "Inventory"),
           ("Pruning shears", 24.5, "Inventory"), ("Garden design consultation", 95, "Service"),
           ("Seed potatoes, 2 kg", 6.5, "Inventory"), ("Rosa 'Gloire de Dijon'", 22, "Inventory"),
           ("Délivery & planting", 40, "Service"), ("Raised bed kit", 149, "NonInventory")],
    classes=["Retail", "Landscaping", "Wholesale"],
    departments=["Shop", "Nursery"],
    prefix="LG",
)

GIVEN = ["Amélie", "Zoë", "José", "Søren", "Björn", "Chloé", "François", "Siobhán", "Renée", "Jürgen",
         "Núria", "Łukasz", "Ines", "Mateo", "Aroha", "Priya", "Kenji", "Olivia", "Liam", "Noah", "Emma",
         "Ava", "Lucas", "Mia", "Ethan", "Isla", "Hannah", "Tomás", "Niamh", "Mei", "Dmitri", "Fatima"]
FAMILY = ["García", "Müller", "O'Connor", "Nguyen", "Kowalski", "Dubois", "Svensson", "Okafor", "Tanaka",
          "Smith", "Brown", "Wilson", "Taylor", "Martínez", "Hernández", "Schäfer", "Ångström", "Fitzgerald",
          "Patel", "Kim", "Rossi", "Novák", "Øverland", "Lefèvre", "MacLeod", "Yılmaz", "Cohen", "Silva",
          "Andersen", "Walker", "Ó Briain", "Zhang"]
STREETS = ["Water St", "Lawrence St", "Jefferson St", "Sims Way", "Kearney St", "Discovery Rd",
           "F St", "San Juan Ave", "Washington St", "Harrison St", "Rhododendron Dr", "Hastings Ave W"]
CITIES = [("Port Townsend", "98368", "48.1170", "-122.7604"), ("Port Hadlock", "98339", "48.0334", "-122.7568"),
          ("Chimacum", "98325", "47.9959", "-122.7771"), ("Sequim", "98382", "48.0795", "-123.1018"),
          ("Port Angeles", "98362", "48.1181", "-123.4307"), ("Seattle", "98101", "47.6101", "-122.3344"),
          ("Nordland", "98358", "48.0573", "-122.6940"), ("Quilcene", "98376", "47.8229", "-122.8754")]

# Accounts of the chart: (name, type, subtype, classification)
CHART = [
    ("Checking", "Bank", "Checking", "Asset"),
    ("Savings", "Bank", "Savings", "Asset"),
    ("Petty Cash", "Bank", "CashOnHand", "Asset"),
    ("Undeposited Funds", "Other Current Asset", "UndepositedFunds", "Asset"),
    ("Accounts Receivable (A/R)", "Accounts Receivable", "AccountsReceivable", "Asset"),
    ("Inventory Asset", "Other Current Asset", "Inventory", "Asset"),
    ("Prepaid Expenses", "Other Current Asset", "PrepaidExpenses", "Asset"),
    ("Delivery Van", "Fixed Asset", "Vehicles", "Asset"),
    ("Ovens & Kitchen Equipment", "Fixed Asset", "MachineryAndEquipment", "Asset"),
    ("Accumulated Depreciation", "Fixed Asset", "AccumulatedDepreciation", "Asset"),
    ("Accounts Payable (A/P)", "Accounts Payable", "AccountsPayable", "Liability"),
    ("Visa Business Card", "Credit Card", "CreditCard", "Liability"),
    ("Sales Tax Payable", "Other Current Liability", "SalesTaxPayable", "Liability"),
    ("Payroll Liabilities", "Other Current Liability", "PayrollTaxPayable", "Liability"),
    ("Loan – Bank of the Pacific", "Long Term Liability", "NotesPayable", "Liability"),
    ("Opening Balance Equity", "Equity", "OpeningBalanceEquity", "Equity"),
    ("Retained Earnings", "Equity", "RetainedEarnings", "Equity"),
    ("Owner's Equity", "Equity", "OwnersEquity", "Equity"),
    ("Sales of Product Income", "Income", "SalesOfProductIncome", "Revenue"),
    ("Catering Income", "Income", "ServiceFeeIncome", "Revenue"),
    ("Services", "Income", "ServiceFeeIncome", "Revenue"),
    ("Discounts given", "Income", "DiscountsRefundsGiven", "Revenue"),
    ("Cost of Goods Sold", "Cost of Goods Sold", "SuppliesMaterialsCogs", "Expense"),
    ("Ingredients", "Cost of Goods Sold", "SuppliesMaterialsCogs", "Expense"),
    ("Packaging", "Cost of Goods Sold", "SuppliesMaterialsCogs", "Expense"),
    ("Advertising", "Expense", "AdvertisingPromotional", "Expense"),
    ("Bank Charges", "Expense", "BankCharges", "Expense"),
    ("Insurance", "Expense", "Insurance", "Expense"),
    ("Rent or Lease", "Expense", "RentOrLeaseOfBuildings", "Expense"),
    ("Repairs & Maintenance", "Expense", "RepairMaintenance", "Expense"),
    ("Utilities", "Expense", "Utilities", "Expense"),
    ("Wages", "Expense", "PayrollExpenses", "Expense"),
    ("Vehicle Expenses", "Expense", "Auto", "Expense"),
    ("Office Supplies", "Expense", "OfficeGeneralAdministrativeExpenses", "Expense"),
    ("Meals and Entertainment", "Expense", "EntertainmentMeals", "Expense"),
    ("Travel", "Expense", "Travel", "Expense"),
    ("Interest Earned", "Other Income", "InterestEarned", "Revenue"),
    ("Depreciation", "Other Expense", "Depreciation", "Expense"),
    ("Miscellaneous", "Other Expense", "OtherMiscellaneousExpense", "Expense"),
]
SUB_ACCOUNTS = ["Flour", "Butter & Dairy", "Sugar", "Chocolate", "Fruit", "Nuts & Seeds", "Eggs", "Yeast",
                "Coffee", "Tea", "Boxes", "Bags", "Labels", "Electricity", "Gas", "Water", "Telephone",
                "Internet", "Fuel", "Parking", "Tolls", "Cleaning", "Uniforms", "Licences & Permits"]

PAYMENT_METHODS = [("Cash", "NON_CREDIT_CARD"), ("Check", "NON_CREDIT_CARD"), ("Visa", "CREDIT_CARD"),
                   ("MasterCard", "CREDIT_CARD"), ("American Express", "CREDIT_CARD"),
                   ("Discover", "CREDIT_CARD"), ("Diners Club", "CREDIT_CARD"), ("Gift card", "NON_CREDIT_CARD"),
                   ("Bank transfer", "NON_CREDIT_CARD")]
TERMS = [("Due on receipt", 0, 0, 0), ("Net 10", 10, 0, 0), ("Net 15", 15, 0, 0), ("Net 30", 30, 0, 0),
         ("Net 60", 60, 0, 0), ("1% 10 Net 30", 30, 1, 10), ("2% 7 Net 14", 14, 2, 7), ("Net 90", 90, 0, 0)]
CURRENCIES = [("EUR", "Euro"), ("CAD", "Canadian Dollar"), ("GBP", "British Pound Sterling"),
              ("JPY", "Japanese Yen"), ("CHF", "Swiss Franc"), ("AUD", "Australian Dollar"),
              ("MXN", "Mexican Peso"), ("NZD", "New Zealand Dollar")]
TAX_AGENCIES = ["Washington State Department of Revenue", "City of Port Townsend", "Jefferson County Treasurer",
                "Clallam County", "Internal Revenue Service"]
TAX_RATES = [("WA State", 6.5, 0), ("Port Townsend City", 2.6, 1), ("Jefferson County", 0.5, 2),
             ("Sequim City", 2.1, 1), ("Clallam County", 0.4, 3), ("Food exemption", 0, 0),
             ("Out of state", 0, 0), ("Lodging tax", 2, 1), ("Regional transit", 0.9, 2), ("Old rate 2021", 8.9, 0),
             ("Event surcharge", 1, 1), ("Special district", 0.3, 2)]
TAX_CODES = [("Port Townsend", [0, 1]), ("Jefferson County", [0, 2]), ("Sequim", [0, 3]),
             ("Food (exempt)", [5]), ("Out of state", [6]), ("Lodging", [0, 1, 7]),
             ("Transit area", [0, 8]), ("Old combined rate", [9]), ("Events", [0, 10])]
VARIANTS = [("dozen", 11), ("wholesale case", 20), ("half size", 0.55), ("vegan", 1.1),
            ("gluten-free", 1.2), ("seasonal", 1.15)]
NOTES = ["Deliver to the back door.\r\nRing the bell twice.",
         'Prefers "extra flaky" pastry; no nuts, please.',
         "Standing order: Tue, Thu, Sat.\r\nInvoice monthly, net 30.",
         "Contact: accounts payable, 2nd floor", "Allergies: gluten, sesame.\r\nLabel every box!"]


def day_of(i, n):
    return START + datetime.timedelta(days=(i * SPAN_DAYS) // max(n, 1))


def ds(d):
    return d.isoformat()


def ts(d, seconds):
    t = datetime.datetime(d.year, d.month, d.day) + datetime.timedelta(seconds=seconds)
    off = "-07:00" if 3 < t.month < 11 else "-08:00"
    return t.strftime("%Y-%m-%dT%H:%M:%S") + off


def meta(r, d):
    created = r.randrange(6 * 3600, 18 * 3600)
    later = r.choice([0, 0, 0, 60, 3600, 86400, 3 * 86400, 12 * 86400])
    return {"CreateTime": ts(d, created), "LastUpdatedTime": ts(d, created + later)}


def ref_of(rec, type_name=None):
    if rec is None:
        return None
    name = rec.get("FullyQualifiedName") or rec.get("DisplayName") or rec.get("Name")
    return Ref(rec["Id"], name, type_name)


def inverse(j, n_small, n_big):
    """The index p < n_small with p * n_big // n_small == j, or None."""
    if n_small <= 0 or n_big <= 0:
        return None
    p = -((-j * n_small) // n_big)
    if p < n_small and (p * n_big) // n_small == j:
        return p
    return None


def forward(p, n_small, n_big):
    return (p * n_big) // max(n_small, 1)


def num(x):
    return int(x) if float(x) == int(x) else x


TXN_OFFSET = {"Invoice": 0, "Payment": 1, "SalesReceipt": 2, "Estimate": 3, "CreditMemo": 4,
              "RefundReceipt": 5, "Deposit": 6, "Purchase": 7, "Bill": 8, "BillPayment": 9,
              "VendorCredit": 10, "PurchaseOrder": 11, "JournalEntry": 12, "Transfer": 13,
              "TimeActivity": 14, "Attachable": 15}


def txn_id(entity, i):
    # Transactions share one Id sequence at the service; keep the types apart.
    if entity == "Invoice":
        return str(i + 1)
    return str(TXN_OFFSET[entity] * 20000 + i + 1)


class Gen:
    def __init__(self, company, entity):
        self.c = company
        self.entity = entity
        self.n = company.count(entity)
        self.r = random.Random("%s:%s:%s" % (company.seed, company.realm, entity))
        self.t = company.theme

    def recs(self, entity):
        return self.c.generated(entity)

    def active(self, entity):
        return [x for x in self.c.generated(entity) if x.get("Active", True)]

    def pick(self, entity):
        lst = self.active(entity)
        return self.r.choice(lst) if lst else None

    def account(self, *names):
        accts = self.recs("Account")
        for name in names:
            for a in accts:
                if a["Name"] == name and a["Active"]:
                    return a
        return accts[zlib.crc32(names[0].encode()) % len(accts)] if accts else None

    def address(self, addr_id, line1=None):
        city, postal, lat, lng = self.r.choice(CITIES)
        return {"Id": str(addr_id), "Line1": line1 or "%d %s" % (self.r.randrange(10, 2999), self.r.choice(STREETS)),
                "City": city, "Country": "USA", "CountrySubDivisionCode": "WA", "PostalCode": postal,
                "Lat": lat, "Long": lng}

    def person(self):
        return self.r.choice(GIVEN), self.r.choice(FAMILY)


def inactive(i, n, period):
    # A few deleted names, as a real company accumulates them; always the last one.
    return (i % period == period - 1) or (n >= 3 and i == n - 1)


# --- name lists -----------------------------------------------------------------


def gen_customer(g):
    out, used = [], set()
    addr_id = 100
    for i in range(g.n):
        r = g.r
        given, family = g.person()
        if i < len(g.t.businesses):
            company_name = g.t.businesses[i]
            display = company_name
        else:
            company_name = None
            display = "%s %s" % (given, family)
        while display in used:
            display = "%s %s" % (display, len(used))
        used.add(display)
        d = day_of(i, g.n * 3) - datetime.timedelta(days=200)
        dead = inactive(i, g.n, 19)
        parent = out[i // 12] if i >= 40 and i % 12 == 5 else None
        fq = display
        if parent is not None:
            fq = parent["FullyQualifiedName"] + ":" + display
        addr_id += 1
        bill = g.address(addr_id)
        rec = {
            "Id": str(i + 1), "SyncToken": str(r.choice([0, 0, 1, 2, 5])), "MetaData": meta(r, d),
            "Title": r.choice([None, None, "Ms.", "Mr.", "Dr."]), "GivenName": given, "FamilyName": family,
            "FullyQualifiedName": fq, "CompanyName": company_name,
            "DisplayName": display + (" (deleted)" if dead else ""),
            "PrintOnCheckName": company_name or display, "Active": not dead,
            "PrimaryPhone": {"FreeFormNumber": "(360) 555-%04d" % r.randrange(10000)},
            "Mobile": {"FreeFormNumber": "(206) 555-%04d" % r.randrange(10000)} if r.random() < 0.3 else None,
            "PrimaryEmailAddr": {"Address": "%s.%s@example.com" % (i + 1, r.choice(["mail", "orders", "info"]))},
            "WebAddr": {"URI": "https://customer%d.example" % (i + 1)} if company_name else None,
            "DefaultTaxCodeRef": Ref("2") if r.random() < 0.8 else None,
            "Taxable": r.random() < 0.8,
            "BillAddr": bill,
            "ShipAddr": dict(bill, Id=str(addr_id + 5000)) if r.random() < 0.6 else None,
            "Notes": NOTES[i % len(NOTES)] if i % 7 == 0 else None,
            "Job": parent is not None, "BillWithParent": parent is not None,
            "ParentRef": ref_of(parent), "Level": 1 if parent is not None else None,
            "SalesTermRef": Ref(str(r.randrange(1, 5))),
            "PaymentMethodRef": Ref(str(r.randrange(1, 4))) if r.random() < 0.5 else None,
            "Balance": Money(r.choice([0, 0, 0, r.randrange(1000, 500000)])),
            "BalanceWithJobs": None,
            "CurrencyRef": USD, "PreferredDeliveryMethod": r.choice(["Print", "Email", "None"]),
        }
        rec["BalanceWithJobs"] = rec["Balance"]
        out.append(rec)
    return out


def gen_vendor(g):
    out = []
    for i in range(g.n):
        r = g.r
        given, family = g.person()
        name = g.t.suppliers[i] if i < len(g.t.suppliers) else "%s %s" % (given, family)
        if i >= len(g.t.suppliers):
            name += " " + r.choice(["Consulting", "Repairs", "Farm", "Design", "Trucking", "Cleaning"])
            name += " %d" % i if r.random() < 0.3 else ""
        dead = inactive(i, g.n, 13)
        d = day_of(i, g.n * 3) - datetime.timedelta(days=300)
        out.append({
            "Id": str(i + 1), "SyncToken": str(r.choice([0, 0, 1, 3])), "MetaData": meta(r, d),
            "GivenName": given, "FamilyName": family, "CompanyName": name,
            "DisplayName": name + (" (deleted)" if dead else ""), "PrintOnCheckName": name, "Active": not dead,
            "PrimaryPhone": {"FreeFormNumber": "(360) 555-%04d" % r.randrange(10000)},
            "PrimaryEmailAddr": {"Address": "billing%d@vendor.example" % (i + 1)},
            "WebAddr": {"URI": "https://vendor%d.example" % (i + 1)} if r.random() < 0.4 else None,
            "BillAddr": g.address(3000 + i),
            "TaxIdentifier": "XXXXXX%04d" % r.randrange(10000) if r.random() < 0.3 else None,
            "TermRef": Ref(str(r.randrange(1, 5))) if r.random() < 0.6 else None,
            "Balance": Money(r.choice([0, 0, r.randrange(500, 250000)])),
            "AcctNum": str(r.randrange(1000, 99999)) if r.random() < 0.5 else None,
            "Vendor1099": r.random() < 0.2, "CurrencyRef": USD,
        })
    return out


def gen_employee(g):
    out = []
    for i in range(g.n):
        r = g.r
        given, family = g.person()
        dead = inactive(i, g.n, 11)
        d = day_of(i, g.n * 2) - datetime.timedelta(days=400)
        out.append({
            "Id": str(i + 1), "SyncToken": str(r.choice([0, 1, 2])), "MetaData": meta(r, d),
            "GivenName": given, "FamilyName": family, "DisplayName": "%s %s" % (given, family),
            "PrintOnCheckName": "%s %s" % (given, family), "Active": not dead,
            "PrimaryPhone": {"FreeFormNumber": "(360) 555-%04d" % r.randrange(10000)},
            "PrimaryEmailAddr": {"Address": "staff%d@%s" % (i + 1, g.t.email.split("@")[1])},
            "EmployeeNumber": "%s-%03d" % (g.t.prefix, i + 1), "SSN": "XXX-XX-%04d" % r.randrange(10000),
            "PrimaryAddr": g.address(6000 + i),
            "BillableTime": r.random() < 0.5, "BillRate": num(r.choice([25, 32.5, 40, 55])) if r.random() < 0.5 else None,
            "HiredDate": ds(d), "ReleasedDate": ds(d + datetime.timedelta(days=300)) if dead else None,
        })
    return out


def gen_account(g):
    out = []
    parents = {}
    for i in range(g.n):
        r = g.r
        if i < len(CHART):
            name, atype, sub, cls = CHART[i]
            parent = None
        else:
            k = i - len(CHART)
            name = SUB_ACCOUNTS[k % len(SUB_ACCOUNTS)]
            if k >= len(SUB_ACCOUNTS):
                name += " %d" % (k // len(SUB_ACCOUNTS) + 1)
            parent_name = "Ingredients" if k % len(SUB_ACCOUNTS) < 9 else (
                "Packaging" if k % len(SUB_ACCOUNTS) < 13 else (
                    "Utilities" if k % len(SUB_ACCOUNTS) < 18 else "Vehicle Expenses"))
            parent = parents.get(parent_name)
            atype, sub, cls = (parent["AccountType"], parent["AccountSubType"], parent["Classification"]) \
                if parent else ("Expense", "OtherMiscellaneousExpense", "Expense")
        dead = inactive(i, g.n, 17)
        balance = Money(0) if cls in ("Revenue", "Expense") else Money(r.randrange(-200000, 9000000))
        if name == "Checking":
            balance = Money(12345678987)  # 123456789.87, a large amount with cents
        fq = (parent["FullyQualifiedName"] + ":" + name) if parent else name
        rec = {
            "Id": str(i + 1), "SyncToken": str(r.choice([0, 0, 1])), "MetaData": meta(r, START),
            "Name": name, "SubAccount": parent is not None, "ParentRef": ref_of(parent),
            "Description": "Sub-account of %s" % parent["Name"] if parent else None,
            "FullyQualifiedName": fq, "Active": not dead, "Classification": cls, "AccountType": atype,
            "AccountSubType": sub, "AcctNum": str(1000 + i * 10) if i % 3 == 0 else None,
            "CurrentBalance": balance, "CurrentBalanceWithSubAccounts": balance, "CurrencyRef": USD,
        }
        parents.setdefault(name, rec)
        out.append(rec)
    return out


def gen_item(g):
    out = []
    income = g.account("Sales of Product Income")
    services = g.account("Services", "Catering Income")
    cogs = g.account("Cost of Goods Sold")
    asset = g.account("Inventory Asset")
    for i in range(g.n):
        r = g.r
        if i < len(g.t.items):
            name, price, itype = g.t.items[i]
        else:
            # Variants of the range: "Croissant (dozen)", "Baguette (wholesale case)", ...
            k = i - len(g.t.items)
            stock = [x for x in g.t.items if x[2] == "Inventory"] or g.t.items
            base = stock[k % len(stock)]
            variant = VARIANTS[(k // len(stock)) % len(VARIANTS)]
            name = "%s (%s)" % (base[0], variant[0])
            if k >= len(stock) * len(VARIANTS):
                name += " %d" % (k // (len(stock) * len(VARIANTS)) + 1)
            price, itype = round(base[1] * variant[1], 2), base[2]
        dead = inactive(i, g.n, 9)
        inv = itype == "Inventory"
        out.append({
            "Id": str(i + 1), "SyncToken": str(r.choice([0, 1, 2])), "MetaData": meta(r, START),
            "Name": name, "Sku": "%s-%04d" % (g.t.prefix, i + 1) if inv else None,
            "Description": ("%s, %s" % (name, {"Inventory": "made fresh every day", "Service": "booked ahead",
                                                "NonInventory": "made to order"}[itype])
                            if r.random() < 0.7 else None),
            "Active": not dead, "FullyQualifiedName": name, "Taxable": itype != "Service",
            "UnitPrice": num(price), "Type": itype,
            "IncomeAccountRef": ref_of(services if itype == "Service" else income),
            "PurchaseDesc": "Ingredients and packaging for %s" % name if inv else None,
            "PurchaseCost": num(round(price * 0.35, 2)) if inv else 0,
            "ExpenseAccountRef": ref_of(cogs) if itype != "Service" else None,
            "AssetAccountRef": ref_of(asset) if inv else None,
            "TrackQtyOnHand": inv, "QtyOnHand": r.randrange(0, 400) if inv else None,
            "InvStartDate": ds(START) if inv else None,
        })
    return out


def gen_simple_list(g, names, builder):
    out = []
    for i in range(g.n):
        base = names[i % len(names)]
        rec = {"Id": str(i + 1), "SyncToken": "0", "MetaData": meta(g.r, START)}
        rec.update(builder(i, base))
        out.append(rec)
    return out


def suffix(i, n):
    return "" if i < n else " %d" % (i // n + 1)


def gen_class(g):
    names = g.t.classes
    return gen_simple_list(g, names, lambda i, b: {
        "Name": b + suffix(i, len(names)), "SubClass": False, "FullyQualifiedName": b + suffix(i, len(names)),
        "Active": not inactive(i, g.n, 7)})


def gen_department(g):
    names = g.t.departments

    def build(i, b):
        dead = inactive(i, g.n, 7)
        name = b + suffix(i, len(names)) + (" (deleted)" if dead else "")
        return {"Name": name, "SubDepartment": False, "FullyQualifiedName": name, "Active": not dead}
    return gen_simple_list(g, names, build)


def gen_payment_method(g):
    return gen_simple_list(g, PAYMENT_METHODS, lambda i, b: {
        "Name": b[0] + suffix(i, len(PAYMENT_METHODS)), "Active": not (i == 6), "Type": b[1]})


def gen_term(g):
    def build(i, b):
        dead = i == 7 or inactive(i, g.n, 8)
        return {"Name": b[0] + suffix(i, len(TERMS)) + (" (deleted)" if dead else ""), "Active": not dead,
                "Type": "STANDARD", "DiscountPercent": b[2], "DueDays": b[1], "DiscountDays": b[3]}
    return gen_simple_list(g, TERMS, build)


def gen_currency(g):
    return gen_simple_list(g, CURRENCIES, lambda i, b: {
        "Code": b[0], "Name": b[1] + suffix(i, len(CURRENCIES)), "Active": not (i == 4)})


def gen_tax_agency(g):
    return gen_simple_list(g, TAX_AGENCIES, lambda i, b: {
        "DisplayName": b + suffix(i, len(TAX_AGENCIES)), "TaxTrackedOnSales": True,
        "TaxTrackedOnPurchases": i == 4, "TaxRegistrationNumber": "WA-%08d" % (604000000 + i) if i == 0 else None})


def gen_tax_rate(g):
    agencies = g.recs("TaxAgency")

    def build(i, b):
        agency = agencies[b[2] % len(agencies)] if agencies else None
        return {"Name": b[0] + suffix(i, len(TAX_RATES)), "Description": "%s sales tax" % b[0],
                "Active": b[0] != "Old rate 2021", "RateValue": num(b[1]),
                "AgencyRef": Ref(agency["Id"]) if agency else None, "SpecialTaxType": "NONE",
                "DisplayType": "ReadOnly",
                "EffectiveTaxRate": [{"RateValue": num(b[1]), "EffectiveDate": "2019-01-01T00:00:00-08:00"}]}
    return gen_simple_list(g, TAX_RATES, build)


def gen_tax_code(g):
    rates = g.recs("TaxRate")

    def build(i, b):
        details = []
        for k, idx in enumerate(b[1]):
            if rates:
                rate = rates[idx % len(rates)]
                details.append({"TaxRateRef": Ref(rate["Id"], rate["Name"]), "TaxTypeApplicable": "TaxOnAmount",
                                "TaxOrder": k})
        return {"Name": b[0] + suffix(i, len(TAX_CODES)), "Description": "%s sales tax" % b[0],
                "Active": b[0] != "Old combined rate", "Hidden": False, "Taxable": bool(details),
                "TaxGroup": len(details) > 1, "SalesTaxRateList": {"TaxRateDetail": details},
                "PurchaseTaxRateList": {}}
    return gen_simple_list(g, TAX_CODES, build)


def gen_budget(g):
    out = []
    accounts = [a for a in g.recs("Account") if a["Classification"] in ("Revenue", "Expense")][:12]
    for i in range(g.n):
        year = 2022 + i % 3
        details = []
        for a in accounts:
            for m in range(1, 13):
                details.append({"BudgetDate": "%d-%02d-01" % (year, m),
                                "Amount": Money(g.r.choice([0, 0, g.r.randrange(10000, 900000)])),
                                "AccountRef": ref_of(a)})
        out.append({"Id": str(i + 1), "SyncToken": "1", "MetaData": meta(g.r, datetime.date(year - 1, 12, 1)),
                    "Name": "Budget %d%s" % (year, "" if i < 3 else " (%d)" % i), "StartDate": "%d-01-01" % year,
                    "EndDate": "%d-12-31" % year, "BudgetType": "ProfitAndLoss", "BudgetEntryType": "Monthly",
                    "Active": i != 1, "BudgetDetail": details})
    return out


# --- sales transactions -------------------------------------------------------


def custom_fields(g, i):
    return [{"DefinitionId": "1", "Name": "Crew #", "Type": "StringType",
             "StringValue": str(100 + i % 37) if i % 3 else None},
            {"DefinitionId": "2", "Name": "Sales Rep", "Type": "StringType",
             "StringValue": g.r.choice(["Zoë", "Marc-André", "Sam", ""])}]


def sales_lines(g, d, big=None):
    """Item lines with a subtotal, sometimes a discount; returns (lines, subtotal, taxable, discount)."""
    r = g.r
    # Mostly the regular range, sometimes a variant.
    items = g.active("Item")
    regular = items[:len(g.t.items)]
    classes = g.active("Class")
    lines = []
    subtotal = taxable = 0
    if big is not None:
        specs = [(items[0] if items else None, 1, big, False)]
    else:
        specs = []
        for _ in range(r.choice([1, 2, 2, 3, 3, 3, 4, 4, 5, 6])):
            item = r.choice(regular if regular and r.random() < 0.8 else items) if items else None
            price = item["UnitPrice"] if item else r.choice([3.25, 8.5, 45])
            specs.append((item, r.choice([1, 1, 2, 3, 4, 6, 12, 24, 0.5, 1.5]), price, item["Taxable"] if item else True))
    for k, (item, qty, price, tax) in enumerate(specs):
        amount = Money(round(qty * price * 100))
        subtotal += amount.cents
        if tax:
            taxable += amount.cents
        detail = {"ServiceDate": ds(d) if r.random() < 0.3 else None, "ItemRef": ref_of(item),
                  "ClassRef": ref_of(r.choice(classes)) if classes and r.random() < 0.5 else None,
                  "UnitPrice": num(price), "Qty": qty, "TaxCodeRef": Ref("TAX" if tax else "NON")}
        lines.append({"Id": str(k + 1), "LineNum": k + 1,
                      "Description": (item["Description"] or item["Name"]) if item else "Sale",
                      "Amount": amount, "DetailType": "SalesItemLineDetail", "SalesItemLineDetail": detail})
    lines.append({"Amount": Money(subtotal), "DetailType": "SubTotalLineDetail", "SubTotalLineDetail": {}})
    discount = 0
    if big is None and r.random() < 0.15:
        discount = round(subtotal * 0.1)
        acct = g.account("Discounts given")
        lines.append({"Amount": Money(discount), "DetailType": "DiscountLineDetail",
                      "DiscountLineDetail": {"PercentBased": True, "DiscountPercent": 10,
                                             "DiscountAccountRef": ref_of(acct)}})
        taxable = round(taxable * 0.9)
    return lines, subtotal, taxable, discount


def tax_detail(g, taxable):
    rates = g.recs("TaxRate")
    codes = g.recs("TaxCode")
    parts = [(rates[0], 6.5), (rates[1], 2.6)] if len(rates) >= 2 else []
    tax_lines, total = [], 0
    for rate, pct in parts:
        amount = round(taxable * pct / 100)
        total += amount
        tax_lines.append({"Amount": Money(amount), "DetailType": "TaxLineDetail",
                          "TaxLineDetail": {"TaxRateRef": Ref(rate["Id"]), "PercentBased": True,
                                            "TaxPercent": num(pct), "NetAmountTaxable": Money(taxable)}})
    return {"TxnTaxCodeRef": Ref(codes[0]["Id"]) if codes else None, "TotalTax": Money(total),
            "TaxLine": tax_lines or None}, total


def sales_txn(g, entity, i, d, customer, big=None):
    lines, subtotal, taxable, discount = sales_lines(g, d, big)
    ttd, tax = tax_detail(g, taxable)
    total = subtotal - discount + tax
    bill = dict(customer["BillAddr"], Id=str(20000 + i)) if customer and customer.get("BillAddr") else None
    rec = {
        "Id": txn_id(entity, i), "SyncToken": str(g.r.choice([0, 0, 0, 1, 2])), "MetaData": meta(g.r, d),
        "CustomField": custom_fields(g, i),
        "DocNumber": "%d" % (1001 + i) if entity != "RefundReceipt" else "R%03d" % (i + 1),
        "TxnDate": ds(d), "DepartmentRef": None, "CurrencyRef": USD,
        "PrivateNote": None, "LinkedTxn": None, "Line": lines, "TxnTaxDetail": ttd,
        "CustomerRef": ref_of(customer),
        "CustomerMemo": Ref("Thank you for your business and have a great day!") if g.r.random() < 0.5 else None,
        "BillAddr": bill,
        "ShipAddr": dict(bill, Id=str(40000 + i)) if bill and g.r.random() < 0.5 else None,
        "FreeFormAddress": True if bill else None,
        "TotalAmt": Money(total),
        "ApplyTaxAfterDiscount": False,
        "PrintStatus": g.r.choice(["NotSet", "NeedToPrint", "PrintComplete"]),
        "EmailStatus": g.r.choice(["NotSet", "EmailSent", "NeedToSend"]),
        "BillEmail": {"Address": customer["PrimaryEmailAddr"]["Address"]} if customer else None,
    }
    if g.r.random() < 0.1:
        depts = g.active("Department")
        rec["DepartmentRef"] = ref_of(g.r.choice(depts)) if depts else None
    return rec, total


def gen_invoice(g):
    out = []
    customers = g.active("Customer")
    n_pay, n_est = g.c.count("Payment"), g.c.count("Estimate")
    terms = g.recs("Term")
    for i in range(g.n):
        d = day_of(i, g.n)
        customer = g.r.choice(customers) if customers else None
        big = 123456789.87 if i == 7 else None
        rec, total = sales_txn(g, "Invoice", i, d, customer, big)
        links = []
        p = inverse(i, n_pay, g.n)
        if p is not None:
            links.append({"TxnId": txn_id("Payment", p), "TxnType": "Payment"})
        e = inverse(i, n_est, g.n)
        if e is not None:
            links.append({"TxnId": txn_id("Estimate", e), "TxnType": "Estimate"})
        rec["LinkedTxn"] = links or None
        if i == 0:
            rec["PrivateNote"] = 'Customer asked for "extra flaky" pastry.\r\nDeliver before 7 am, please.'
        elif i == 3:
            rec["CustomerMemo"] = Ref("Merci beaucoup ! Joyeux anniversaire 🎂")
        elif i % 10 == 4:
            rec["PrivateNote"] = "Order #%d, phoned in; collect at the counter" % (5000 + i)
        term = terms[i % len(terms)] if terms else None
        rec["SalesTermRef"] = Ref(term["Id"], term["Name"]) if term else None
        rec["DueDate"] = ds(d + datetime.timedelta(days=term["DueDays"] if term else 30))
        rec["Balance"] = Money(0 if p is not None else total)
        rec["Deposit"] = 0
        rec["AllowIPNPayment"] = False
        rec["AllowOnlinePayment"] = False
        rec["AllowOnlineCreditCardPayment"] = False
        rec["AllowOnlineACHPayment"] = False
        out.append(rec)
    return out


def gen_estimate(g):
    out = []
    customers = g.active("Customer")
    n_inv = g.c.count("Invoice")
    for i in range(g.n):
        d = day_of(i, g.n) - datetime.timedelta(days=5)
        customer = g.r.choice(customers) if customers else None
        rec, total = sales_txn(g, "Estimate", i, d, customer)
        if n_inv:
            j = forward(i, g.n, n_inv)
            rec["LinkedTxn"] = [{"TxnId": txn_id("Invoice", j), "TxnType": "Invoice"}]
        rec["TxnStatus"] = "Closed" if n_inv else "Pending"
        rec["ExpirationDate"] = ds(d + datetime.timedelta(days=30))
        rec["AcceptedBy"] = customer["DisplayName"] if customer and n_inv else None
        out.append(rec)
    return out


def gen_sales_receipt(g):
    out = []
    customers = g.active("Customer")
    methods = g.active("PaymentMethod")
    undeposited = g.account("Undeposited Funds")
    for i in range(g.n):
        d = day_of(i, g.n)
        customer = g.r.choice(customers) if customers and g.r.random() < 0.7 else None
        rec, total = sales_txn(g, "SalesReceipt", i, d, customer)
        rec["Balance"] = Money(0)
        rec["PaymentMethodRef"] = ref_of(g.r.choice(methods)) if methods else None
        rec["PaymentRefNum"] = str(g.r.randrange(1000, 99999)) if g.r.random() < 0.4 else None
        rec["DepositToAccountRef"] = ref_of(undeposited)
        out.append(rec)
    return out


def gen_credit_memo(g):
    out = []
    customers = g.active("Customer")
    for i in range(g.n):
        d = day_of(i, g.n)
        customer = g.r.choice(customers) if customers else None
        rec, total = sales_txn(g, "CreditMemo", i, d, customer)
        rec["PrivateNote"] = "Returned: stale on delivery, customer refunded in credit"
        # No payment applies a credit memo: all of its credit remains.
        rec["RemainingCredit"] = Money(total)
        rec["Balance"] = Money(total)
        out.append(rec)
    return out


def gen_refund_receipt(g):
    out = []
    customers = g.active("Customer")
    methods = g.active("PaymentMethod")
    checking = g.account("Checking")
    for i in range(g.n):
        d = day_of(i, g.n)
        customer = g.r.choice(customers) if customers else None
        rec, total = sales_txn(g, "RefundReceipt", i, d, customer)
        rec["Balance"] = Money(0)
        rec["PaymentMethodRef"] = ref_of(g.r.choice(methods)) if methods else None
        rec["DepositToAccountRef"] = ref_of(checking)
        rec["PaymentRefNum"] = "Refund %d" % (i + 1)
        out.append(rec)
    return out


def gen_payment(g):
    out = []
    invoices = g.recs("Invoice")
    methods = g.active("PaymentMethod")
    n_dep = g.c.count("Deposit")
    undeposited = g.account("Undeposited Funds")
    checking = g.account("Checking")
    ar = g.account("Accounts Receivable (A/R)")
    customers = g.active("Customer")
    for i in range(g.n):
        j = forward(i, g.n, len(invoices))
        inv = invoices[j] if invoices else None
        d = (datetime.date.fromisoformat(inv["TxnDate"]) if inv else day_of(i, g.n)) + \
            datetime.timedelta(days=g.r.randrange(0, 40))
        total = inv["TotalAmt"] if inv else Money(g.r.randrange(1000, 90000))
        deposited = n_dep > 0 and i % 3 != 2
        # A payment settles its invoice only if the invoice names it (more payments than
        # invoices: the others stay unapplied, a credit of the customer).
        applied = inv is not None and inverse(j, g.n, len(invoices)) == i
        line = None
        if applied:
            line = [{"Amount": total, "LinkedTxn": [{"TxnId": inv["Id"], "TxnType": "Invoice"}]}]
        payer = inv["CustomerRef"] if inv else (ref_of(customers[i % len(customers)]) if customers else None)
        out.append({
            "Id": txn_id("Payment", i), "SyncToken": "0", "MetaData": meta(g.r, d), "TxnDate": ds(d),
            "CurrencyRef": USD, "PrivateNote": None if i % 4 else "Paid by cheque, thanks",
            "Line": line, "CustomerRef": payer,
            "DepositToAccountRef": ref_of(undeposited if deposited else checking),
            "ARAccountRef": ref_of(ar),
            "PaymentMethodRef": ref_of(g.r.choice(methods)) if methods else None,
            "PaymentRefNum": str(g.r.randrange(1000, 9999)) if g.r.random() < 0.5 else None,
            "TotalAmt": total, "UnappliedAmt": Money(0 if applied else total.cents), "ProcessPayment": False,
        })
    return out


def gen_deposit(g):
    out = []
    payments = g.recs("Payment")
    deposited = [p for k, p in enumerate(payments) if k % 3 != 2]
    checking = g.account("Checking")
    other = g.account("Interest Earned", "Miscellaneous")
    for i in range(g.n):
        lo = forward(i, g.n, len(deposited))
        hi = forward(i + 1, g.n, len(deposited))
        group = deposited[lo:min(hi, lo + 6)]
        d = datetime.date.fromisoformat(group[-1]["TxnDate"]) if group else day_of(i, g.n)
        lines, total = [], 0
        for p in group:
            lines.append({"Amount": p["TotalAmt"], "LinkedTxn": [{"TxnId": p["Id"], "TxnType": "Payment",
                                                                   "TxnLineId": "0"}]})
            total += p["TotalAmt"].cents
        if not group or i % 5 == 0:
            amount = g.r.randrange(100, 50000)
            total += amount
            lines.append({"Id": "1", "LineNum": 1, "Amount": Money(amount), "DetailType": "DepositLineDetail",
                          "DepositLineDetail": {"AccountRef": ref_of(other),
                                                "PaymentMethodRef": Ref("1") if i % 2 else None,
                                                "CheckNum": str(1000 + i) if i % 2 else None}})
        cash_back = None
        if i % 7 == 3:
            cash_back = {"AccountRef": ref_of(g.account("Petty Cash")), "Amount": Money(5000),
                         "Memo": "Float for the market stall"}
            total -= 5000
        out.append({"Id": txn_id("Deposit", i), "SyncToken": "0", "MetaData": meta(g.r, d),
                    "TxnDate": ds(d), "CurrencyRef": USD,
                    "PrivateNote": "Bank deposit, Water St branch" if i % 3 == 0 else None,
                    "Line": lines, "DepositToAccountRef": ref_of(checking), "CashBack": cash_back,
                    "TotalAmt": Money(total)})
    return out


# --- purchases ------------------------------------------------------------------


def expense_lines(g, count, billable=True):
    lines, total = [], 0
    customers = g.active("Customer")
    for k in range(count):
        acct = g.account(*g.r.sample(["Ingredients", "Packaging", "Utilities", "Repairs & Maintenance",
                                      "Office Supplies", "Advertising", "Vehicle Expenses", "Rent or Lease"], 1))
        amount = g.r.randrange(500, 250000)
        total += amount
        cust = g.r.choice(customers) if billable and customers and g.r.random() < 0.15 else None
        lines.append({"Id": str(k + 1), "Description": g.r.choice([None, "Weekly order", "Repair, oven #2",
                                                                   "Flour, 20 × 25 kg", "Fuel"]),
                      "Amount": Money(amount), "DetailType": "AccountBasedExpenseLineDetail",
                      "AccountBasedExpenseLineDetail": {"CustomerRef": ref_of(cust), "AccountRef": ref_of(acct),
                                                        "BillableStatus": "Billable" if cust else "NotBillable",
                                                        "TaxCodeRef": Ref("NON")}})
    return lines, total


def item_lines(g, count):
    lines, total = [], 0
    items = [x for x in g.active("Item") if x["Type"] != "Service"] or g.active("Item")
    for k in range(count):
        item = g.r.choice(items) if items else None
        qty = g.r.choice([5, 10, 20, 50, 100])
        cost = item["PurchaseCost"] or 1 if item else 2.5
        amount = round(qty * cost * 100)
        total += amount
        lines.append({"Id": str(k + 1), "Amount": Money(amount), "DetailType": "ItemBasedExpenseLineDetail",
                      "ItemBasedExpenseLineDetail": {"ItemRef": ref_of(item), "UnitPrice": num(cost), "Qty": qty,
                                                     "TaxCodeRef": Ref("NON"), "BillableStatus": "NotBillable"}})
    return lines, total


def gen_purchase(g):
    out = []
    vendors = g.active("Vendor")
    for i in range(g.n):
        d = day_of(i, g.n)
        kind = ["Cash", "Check", "CreditCard"][i % 3]
        acct = g.account({"Cash": "Petty Cash", "Check": "Checking", "CreditCard": "Visa Business Card"}[kind])
        lines, total = expense_lines(g, g.r.choice([1, 1, 2, 3]))
        vendor = g.r.choice(vendors) if vendors else None
        out.append({"Id": txn_id("Purchase", i), "SyncToken": "0", "MetaData": meta(g.r, d),
                    "CustomField": [], "DocNumber": str(3001 + i) if kind == "Check" else None,
                    "TxnDate": ds(d), "CurrencyRef": USD,
                    "PrivateNote": "Receipt in the shoebox, 2nd shelf" if i % 6 == 0 else None,
                    "Line": lines, "AccountRef": ref_of(acct), "PaymentType": kind,
                    "EntityRef": ref_of(vendor, "Vendor"), "Credit": False if kind == "CreditCard" else None,
                    "TotalAmt": Money(total), "PrintStatus": "NotSet" if kind == "Check" else None})
    return out


def gen_bill(g):
    out = []
    vendors = g.active("Vendor")
    ap = g.account("Accounts Payable (A/P)")
    n_bp = g.c.count("BillPayment")
    for i in range(g.n):
        d = day_of(i, g.n)
        if i % 4 == 1:
            lines, total = item_lines(g, g.r.choice([1, 2, 3]))
        else:
            lines, total = expense_lines(g, g.r.choice([1, 2, 2, 4]))
        p = inverse(i, n_bp, g.n)
        vendor = g.r.choice(vendors) if vendors else None
        out.append({"Id": txn_id("Bill", i), "SyncToken": str(g.r.choice([0, 1])), "MetaData": meta(g.r, d),
                    "DocNumber": "INV-%05d" % g.r.randrange(100000) if i % 2 else None,
                    "TxnDate": ds(d), "CurrencyRef": USD,
                    "PrivateNote": "Disputed: 2 sacks arrived torn,\r\ncredit promised" if i == 2 else None,
                    "LinkedTxn": [{"TxnId": txn_id("BillPayment", p), "TxnType": "BillPaymentCheck"}]
                    if p is not None else None,
                    "Line": lines, "VendorRef": ref_of(vendor), "APAccountRef": ref_of(ap),
                    "SalesTermRef": Ref("3"), "DueDate": ds(d + datetime.timedelta(days=30)),
                    "TotalAmt": Money(total), "Balance": Money(0 if p is not None else total)})
    return out


def gen_bill_payment(g):
    out = []
    bills = g.recs("Bill")
    checking = g.account("Checking")
    card = g.account("Visa Business Card")
    for i in range(g.n):
        j = forward(i, g.n, len(bills))
        bill = bills[j] if bills else None
        # Only the payment the bill names settles it (no bill is paid twice).
        settles = bill is not None and inverse(j, g.n, len(bills)) == i
        d = (datetime.date.fromisoformat(bill["TxnDate"]) if bill else day_of(i, g.n)) + \
            datetime.timedelta(days=g.r.randrange(5, 30))
        total = bill["TotalAmt"] if bill else Money(g.r.randrange(1000, 90000))
        check = i % 4 != 3
        rec = {"Id": txn_id("BillPayment", i), "SyncToken": "0", "MetaData": meta(g.r, d),
               "DocNumber": str(5001 + i) if check else None, "TxnDate": ds(d), "CurrencyRef": USD,
               "PrivateNote": None,
               "Line": [{"Amount": total, "LinkedTxn": [{"TxnId": bill["Id"], "TxnType": "Bill"}]}] if settles else None,
               "VendorRef": bill["VendorRef"] if bill else None,
               "APAccountRef": bill["APAccountRef"] if bill else None,
               "PayType": "Check" if check else "CreditCard"}
        if check:
            rec["CheckPayment"] = {"BankAccountRef": ref_of(checking), "PrintStatus": "NotSet"}
        else:
            rec["CreditCardPayment"] = {"CCAccountRef": ref_of(card)}
        rec["TotalAmt"] = total
        out.append(rec)
    return out


def gen_vendor_credit(g):
    out = []
    vendors = g.active("Vendor")
    ap = g.account("Accounts Payable (A/P)")
    for i in range(g.n):
        d = day_of(i, g.n)
        lines, total = expense_lines(g, g.r.choice([1, 2]), billable=False)
        vendor = g.r.choice(vendors) if vendors else None
        out.append({"Id": txn_id("VendorCredit", i), "SyncToken": "0", "MetaData": meta(g.r, d),
                    "DocNumber": "CR-%d" % (700 + i), "TxnDate": ds(d), "CurrencyRef": USD,
                    "PrivateNote": "Credit for damaged goods", "Line": lines, "VendorRef": ref_of(vendor),
                    "APAccountRef": ref_of(ap), "TotalAmt": Money(total), "Balance": Money(total)})
    return out


def gen_purchase_order(g):
    out = []
    vendors = g.active("Vendor")
    ap = g.account("Accounts Payable (A/P)")
    for i in range(g.n):
        d = day_of(i, g.n)
        lines, total = item_lines(g, g.r.choice([1, 2, 3, 5]))
        vendor = g.r.choice(vendors) if vendors else None
        out.append({"Id": txn_id("PurchaseOrder", i), "SyncToken": "0", "MetaData": meta(g.r, d),
                    "CustomField": [{"DefinitionId": "1", "Name": "Crew #", "Type": "StringType"}],
                    "DocNumber": "PO-%04d" % (1 + i), "TxnDate": ds(d), "CurrencyRef": USD,
                    "PrivateNote": 'Ask for "Type 55" flour only' if i % 5 == 0 else None,
                    "Line": lines, "VendorRef": ref_of(vendor), "APAccountRef": ref_of(ap),
                    "TotalAmt": Money(total),
                    "ShipAddr": {"Id": str(90000 + i), "Line1": g.t.legal, "Line2": g.t.street,
                                 "Line3": "%s, %s %s" % (g.t.city, g.t.state, g.t.postal)},
                    "POStatus": "Closed" if i < g.n * 0.7 else "Open",
                    "POEmail": {"Address": "orders@vendor.example"} if i % 2 else None})
    return out


def gen_journal_entry(g):
    out = []
    pairs = [("Depreciation", "Accumulated Depreciation", "Monthly depreciation"),
             ("Bank Charges", "Checking", "Monthly bank fee"),
             ("Wages", "Payroll Liabilities", "Payroll accrual"),
             ("Owner's Equity", "Checking", "Owner's drawing"),
             ("Prepaid Expenses", "Insurance", "Insurance, prepaid portion")]
    for i in range(g.n):
        d = day_of(i, g.n)
        debit, credit, memo = pairs[i % len(pairs)]
        amount = Money(g.r.randrange(1000, 300000))
        lines = []
        for k, (name, posting) in enumerate(((debit, "Debit"), (credit, "Credit"))):
            lines.append({"Id": str(k), "Description": memo, "Amount": amount, "DetailType": "JournalEntryLineDetail",
                          "JournalEntryLineDetail": {"PostingType": posting, "AccountRef": ref_of(g.account(name))}})
        out.append({"Id": txn_id("JournalEntry", i), "SyncToken": "0", "MetaData": meta(g.r, d),
                    "DocNumber": "JE-%d" % (i + 1), "TxnDate": ds(d), "CurrencyRef": USD,
                    "PrivateNote": "Adjusting entry, see workpaper %d" % (i + 1) if i % 4 == 0 else None,
                    "Line": lines, "TxnTaxDetail": {}, "Adjustment": i % 12 == 11})
    return out


def gen_transfer(g):
    out = []
    for i in range(g.n):
        d = day_of(i, g.n)
        a, b = ("Checking", "Savings") if i % 2 == 0 else ("Savings", "Checking")
        out.append({"Id": txn_id("Transfer", i), "SyncToken": "0", "MetaData": meta(g.r, d), "TxnDate": ds(d),
                    "CurrencyRef": USD, "PrivateNote": "Move surplus to savings" if i % 2 == 0 else "Cover payroll",
                    "FromAccountRef": ref_of(g.account(a)), "ToAccountRef": ref_of(g.account(b)),
                    "Amount": Money(g.r.randrange(10000, 2000000))})
    return out


def gen_time_activity(g):
    out = []
    employees = g.active("Employee")
    customers = g.active("Customer")
    items = [x for x in g.active("Item") if x["Type"] == "Service"] or g.active("Item")
    for i in range(g.n):
        d = day_of(i, g.n)
        emp = g.r.choice(employees) if employees else None
        cust = g.r.choice(customers) if customers and g.r.random() < 0.6 else None
        hours = g.r.choice([1, 2, 3, 4, 6, 8])
        minutes = g.r.choice([0, 0, 15, 30, 45])
        start = g.r.randrange(5, 10)
        out.append({"Id": txn_id("TimeActivity", i), "SyncToken": "0", "MetaData": meta(g.r, d),
                    "TxnDate": ds(d), "NameOf": "Employee", "EmployeeRef": ref_of(emp),
                    "CustomerRef": ref_of(cust), "ItemRef": ref_of(g.r.choice(items)) if items and cust else None,
                    "BillableStatus": "Billable" if cust else "NotBillable", "Taxable": False,
                    "HourlyRate": num(g.r.choice([22, 25, 28.5, 35])) if cust else None,
                    "Hours": hours, "Minutes": minutes,
                    "StartTime": ts(d, start * 3600), "EndTime": ts(d, (start + hours) * 3600 + minutes * 60),
                    "Description": g.r.choice(["Early bake", "Catering set-up, then clean-down", "Deliveries",
                                               "Café counter", 'Training: "laminated doughs"',
                                               "Stock take\r\nfreezer + dry store"])})
    return out


def gen_attachable(g):
    out = []
    invoices = g.recs("Invoice")
    bills = g.recs("Bill")
    with_files = getattr(g.c, "attachment_files", True)
    large = getattr(g.c, "large_attachment", attachments.DEFAULT_LARGE_SIZE)
    for i in range(g.n):
        d = day_of(i, g.n)
        aid = str(5000000000000000000 + 1000 * i + 17)
        target = None
        if i % 2 == 0 and invoices:
            target = invoices[forward(i, g.n, len(invoices))]
            ttype = "Invoice"
        elif bills:
            target = bills[forward(i, g.n, len(bills))]
            ttype = "Bill"
        kind = attachments.file_kind(i) if with_files else None
        size = g.r.randrange(*_ATTACHMENT_SIZES[i % len(_ATTACHMENT_SIZES)])
        rec = {"Id": aid, "SyncToken": "0", "MetaData": meta(g.r, d),
               "AttachableRef": [{"EntityRef": Ref(target["Id"], type=ttype), "IncludeOnSend": False}]
               if target else None}
        if kind is None:
            rec["Note"] = "Called about the late delivery; credit promised on the next invoice.\r\nZoë"
            out.append(rec)
            continue
        fname, ctype = kind
        if ctype == attachments.LARGE:
            ctype, size = attachments.PDF, large
        size = attachments.text_size(g.c, aid, ctype) or size
        # TempDownloadUri is signed afresh in every answer: the record holds a marker for it.
        rec.update({"FileName": fname, "FileAccessUri": "/v3/company/%s/download/%s" % (g.c.realm, aid),
                    "TempDownloadUri": "{{temp-url:file:%s}}" % aid, "Size": size, "ContentType": ctype,
                    "Note": "Scanned by Zoë" if i % 3 == 0 else None})
        if ctype.startswith("image/"):
            rec["ThumbnailFileAccessUri"] = "/v3/company/%s/attachable-thumbnail/%s" % (g.c.realm, aid)
            rec["ThumbnailTempDownloadUri"] = "{{temp-url:thumbnail:%s}}" % aid
        out.append(rec)
    return out


_ATTACHMENT_SIZES = [(20000, 400000), (40000, 900000), (2000, 60000), (8000, 120000)]


# --- single records -----------------------------------------------------------


def gen_company_info(g):
    t = g.t
    addr = {"Id": "1", "Line1": t.street, "City": t.city, "CountrySubDivisionCode": t.state,
            "PostalCode": t.postal, "Lat": t.lat, "Long": t.long}
    name_values = [("NeoEnabled", "true"), ("IndustryType", "Bakeries and Tortilla Manufacturing"),
                   ("IndustryCode", "3118"), ("CompanyType", "LLC"), ("SubscriptionStatus", "PAID"),
                   ("OfferingSku", "QuickBooks Online Plus"), ("PayrollFeature", "false"),
                   ("AccountantFeature", "false"), ("IsQbdtMigrated", "false")]
    return [{
        "Id": "1", "SyncToken": "7", "MetaData": {"CreateTime": t.start + "T09:15:42-08:00",
                                                  "LastUpdatedTime": "2024-11-02T14:03:11-07:00"},
        "CompanyName": g.c.name, "LegalName": t.legal, "CompanyAddr": addr,
        "CustomerCommunicationAddr": dict(addr, Id="2"), "LegalAddr": dict(addr, Id="3"),
        "PrimaryPhone": {"FreeFormNumber": t.phone}, "CompanyStartDate": t.start,
        "FiscalYearStartMonth": "January", "Country": "US", "Email": {"Address": t.email},
        "WebAddr": {"URI": t.web}, "SupportedLanguages": "en",
        "NameValue": [{"Name": k, "Value": v} for k, v in name_values],
    }]


def _custom_def(xsi_type, fields):
    return {"@xmlns:xsi": "http://www.w3.org/2001/XMLSchema-instance", "@xsi:type": xsi_type,
            "CustomField": fields}


def gen_preferences(g):
    c = g.c
    msg = ("Your {0} is attached.  Please remit payment at your earliest convenience.\n"
           "Thank you for your business - we appreciate it very much.\n\nSincerely,\n" + c.name)
    other = [("SalesFormsPrefs.DefaultCustomerMessage", "Thank you for your business and have a great day!"),
             ("SalesFormsPrefs.DefaultItem", "1"), ("DTXCopyMemo", "false"),
             ("UncategorizedAssetAccountId", "91"), ("UncategorizedIncomeAccountId", "92"),
             ("UncategorizedExpenseAccountId", "93"), ("SFCEnabled", "true"), ("DataPartner", "false"),
             ("Vendor1099Enabled", "true"), ("TimeTrackingFeatureEnabled", "true"), ("FDPEnabled", "false"),
             ("ProjectsEnabled", "false"), ("DateFormat", "Month Date Year separated by a slash"),
             ("DateFormatMnemonic", "MMDDYYYY_SEP_SLASH"), ("NumberFormat", "US Number Format"),
             ("NumberFormatMnemonic", "US_NB"), ("WarnDuplicateCheckNumber", "true"),
             ("WarnDuplicateBillNumber", "false"), ("WarnDuplicateJournalNumber", "false"),
             ("SignoutInactiveMinutes", "60"), ("AccountingInfoPrefs.ShowAccountNumbers", "false")]
    return [{
        "Id": "1", "SyncToken": "4", "MetaData": {"CreateTime": g.t.start + "T09:15:44-08:00",
                                                  "LastUpdatedTime": "2024-06-18T10:22:07-07:00"},
        "AccountingInfoPrefs": {"UseAccountNumbers": False, "TrackDepartments": True,
                                "DepartmentTerminology": "Location", "ClassTrackingPerTxn": False,
                                "ClassTrackingPerTxnLine": True, "FirstMonthOfFiscalYear": "January",
                                "TaxYearMonth": "January", "TaxForm": "6", "CustomerTerminology": "Customers"},
        "ProductAndServicesPrefs": {"ForSales": True, "ForPurchase": True, "QuantityWithPriceAndRate": True,
                                    "QuantityOnHand": True},
        "SalesFormsPrefs": {
            "CustomField": [
                _custom_def("BooleanTypeCustomFieldDefinition", [
                    {"Name": "SalesFormsPrefs.UseSalesCustom1", "Type": "BooleanType", "BooleanValue": True},
                    {"Name": "SalesFormsPrefs.UseSalesCustom2", "Type": "BooleanType", "BooleanValue": True},
                    {"Name": "SalesFormsPrefs.UseSalesCustom3", "Type": "BooleanType", "BooleanValue": False}]),
                _custom_def("StringTypeCustomFieldDefinition", [
                    {"Name": "SalesFormsPrefs.SalesCustomName1", "Type": "StringType", "StringValue": "Crew #"},
                    {"Name": "SalesFormsPrefs.SalesCustomName2", "Type": "StringType",
                     "StringValue": "Sales Rep"}])],
            "CustomTxnNumbers": False, "EmailCopyToCompany": False, "AllowDeposit": True, "AllowDiscount": True,
            "AllowEstimates": True, "ETransactionEnabledStatus": "NotApplicable", "ETransactionAttachPDF": False,
            "ETransactionPaymentEnabled": False, "IPNSupportEnabled": False, "AllowServiceDate": True,
            "AllowShipping": True, "AutoApplyCredit": True, "AutoApplyPayments": True, "UsingPriceLevels": False,
            "DefaultCustomerMessage": "Thank you for your business and have a great day!"},
        "EmailMessagesPrefs": {
            "InvoiceMessage": {"Subject": "Invoice from " + c.name, "Message": msg.format("invoice")},
            "EstimateMessage": {"Subject": "Estimate from " + c.name,
                                "Message": "Please review the estimate below.\nSincerely,\n" + c.name},
            "SalesReceiptMessage": {"Subject": "Sales Receipt from " + c.name,
                                    "Message": msg.format("sales receipt")},
            "StatementMessage": {"Subject": "Statement from " + c.name, "Message": msg.format("statement")}},
        "VendorAndPurchasesPrefs": {
            "TrackingByCustomer": True, "BillableExpenseTracking": True,
            "POCustomField": [
                _custom_def("BooleanTypeCustomFieldDefinition", [
                    {"Name": "PurchasePrefs.UsePurchaseCustom1", "Type": "BooleanType", "BooleanValue": True}]),
                _custom_def("StringTypeCustomFieldDefinition", [
                    {"Name": "PurchasePrefs.PurchaseCustomName1", "Type": "StringType", "StringValue": "Crew #"}])]},
        "TimeTrackingPrefs": {"UseServices": True, "BillCustomers": True, "ShowBillRateToAll": False,
                              "WorkWeekStartDate": "Monday", "MarkTimeEntriesBillable": True},
        "TaxPrefs": {"UsingSalesTax": True, "PartnerTaxEnabled": False, "TaxGroupCodeRef": Ref("2")},
        "CurrencyPrefs": {"MultiCurrencyEnabled": c.count("CompanyCurrency") > 0, "HomeCurrency": Ref("USD")},
        "ReportPrefs": {"ReportBasis": "Accrual", "CalcAgingReportFromTxnDate": False},
        "OtherPrefs": {"NameValue": [{"Name": k, "Value": v} for k, v in other]},
    }][:c.count("Preferences")]


GENERATORS = {
    "CompanyInfo": gen_company_info, "Preferences": gen_preferences,
    "Customer": gen_customer, "Vendor": gen_vendor, "Employee": gen_employee, "Account": gen_account,
    "Item": gen_item, "Class": gen_class, "Department": gen_department, "PaymentMethod": gen_payment_method,
    "Term": gen_term, "CompanyCurrency": gen_currency, "TaxAgency": gen_tax_agency, "TaxRate": gen_tax_rate,
    "TaxCode": gen_tax_code, "Budget": gen_budget, "Invoice": gen_invoice, "Estimate": gen_estimate,
    "SalesReceipt": gen_sales_receipt, "CreditMemo": gen_credit_memo, "RefundReceipt": gen_refund_receipt,
    "Payment": gen_payment, "Deposit": gen_deposit, "Purchase": gen_purchase, "Bill": gen_bill,
    "BillPayment": gen_bill_payment, "VendorCredit": gen_vendor_credit, "PurchaseOrder": gen_purchase_order,
    "JournalEntry": gen_journal_entry, "Transfer": gen_transfer, "TimeActivity": gen_time_activity,
    "Attachable": gen_attachable,
}


def generate(company, entity):
    return GENERATORS[entity](Gen(company, entity))
