/* Step 4.00.002: the base price of articles (the newest price for all customers and
   quantity 1). */

alter table BAS_ARTICLES add DEFAULTPRICE DOUBLE PRECISION;
commit work;
UPDATE BAS_ARTICLES SET DEFAULTPRICE=(SELECT PRICE FROM BAS_ARTICLES_PRICES WHERE ID = (SELECT max(ID) FROM BAS_ARTICLES_PRICES WHERE (CUSTID=-100 and AMOUNT=1 and ARTID=BAS_ARTICLES.ID)));
commit work;
