<?xml version="1.0" encoding="UTF-8"?>
<orders>
  <order>
    <orders_id>5001</orders_id>
    <date_purchased>2026-11-30 09:15:00</date_purchased>
    <order_total>59.50</order_total>
    <shipping_method>Paketdienst</shipping_method>
    <payment_method>Vorkasse</payment_method>
    <comments>Bitte vor 12 Uhr liefern.</comments>
    <customers_id>314</customers_id>
    <customer>
      <gender>w</gender>
      <lastname>Sommerfeld</lastname>
      <firstname>Ilka</firstname>
      <street_address>Lindenweg 4</street_address>
      <postcode>28195</postcode>
      <city>Bremen</city>
      <country>Deutschland</country>
      <email_address>ilka@sommerfeld.example</email_address>
    </customer>
    <shipping>
      <gross>11.90</gross>
    </shipping>
    <products>
      <product>
        <products_model>A-100</products_model>
        <products_id>77</products_id>
        <products_quantity>2</products_quantity>
      </product>
      <product>
        <products_model>B-200</products_model>
        <products_quantity>1</products_quantity>
        <products_name>Geschenkverpackung &amp; Karte</products_name>
      </product>
    </products>
  </order>
  <order>
    <orders_id>5000</orders_id>
    <date_purchased>2026-11-29 18:02:11</date_purchased>
    <customer>
      <company>Hafenkontor GmbH</company>
      <gender>m</gender>
      <lastname>Brandt</lastname>
      <street_address>Am Kai 1</street_address>
      <postcode>20457</postcode>
      <city>Hamburg</city>
      <country_iso_code>DE</country_iso_code>
    </customer>
    <products>
      <product>
        <products_model>A-100</products_model>
        <products_quantity>5</products_quantity>
      </product>
    </products>
  </order>
</orders>
